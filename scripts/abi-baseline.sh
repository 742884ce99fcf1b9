#!/usr/bin/env bash
# Writes the ABI baseline that the ABI check (scripts/abi-check.sh, run by
# CI) compares the built libraries with: one abidw description per library,
# named by its SONAME (abi/libzrcomm.so.1.xml), in place of any older one of
# the same library. Run it after `bash scripts/test.sh` (or a build of the
# default preset) whenever the libraries' ABI changes on purpose, and commit
# the result with the change.
#
#   scripts/abi-baseline.sh [--baseline DIR] [--headers DIR] [LIBRARY...]
#
# Defaults: DIR abi/, the headers include/zrcomm/, and the libraries
# build/libzrcomm.so and build/libzrcomm-discovery.so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/abi_dump.sh"

abi_options abi-baseline "$@"

mkdir -p "$baseline"
for library in "${libraries[@]}"; do
  [ -f "$library" ] || { echo "abi-baseline: no library $library: build first" >&2; exit 1; }
  soname=$(abi_soname "$library")
  [ -n "$soname" ] || { echo "abi-baseline: $library records no SONAME" >&2; exit 1; }
  for old in "$baseline/${soname%.so.*}".so.*.xml; do
    if [ -e "$old" ] && [ "$old" != "$baseline/$soname.xml" ]; then
      rm -f "$old"
      echo "abi-baseline: removed ${old##*/}, of a SONAME before $soname"
    fi
  done
  abi_dump "$library" "$headers" "$baseline/$soname.xml"
  echo "abi-baseline: wrote $baseline/$soname.xml"
done
