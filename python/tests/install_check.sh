#!/usr/bin/env bash
# Installs the build into a fresh prefix and imports the module from there
# with only PYTHONPATH set, as docs/python.md tells: the extension must
# find the installed libraries by itself and carry its stubs.
#   install_check.sh BUILD_DIR PYTHON PACKAGE_DIR_RELATIVE_TO_PREFIX
set -euo pipefail
build=$1 python=$2 package_dir=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -f "$prefix/$package_dir/zrcomm/_zrcomm.pyi"
test -f "$prefix/$package_dir/zrcomm/py.typed"
cd "$prefix"
env -u LD_LIBRARY_PATH PYTHONPATH="$prefix/$package_dir" "$python" -c '
import sys, zrcomm
assert zrcomm.__file__.startswith(sys.argv[1]), zrcomm.__file__
record = zrcomm.decode(zrcomm.encode(zrcomm.Record(type=6, field11="installed")))
assert record.field11 == "installed", record
print("installed module works:", zrcomm.__file__)
' "$prefix"
