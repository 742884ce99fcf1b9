#!/usr/bin/env bash
# The README shows the complete host program verbatim: the C++ block of its
# "Integrating the discovery layer" section is examples/host_program.cpp.
set -euo pipefail
root=$1
shown=$(awk '
  /^## Integrating the discovery layer/ { section = 1; next }
  section && /^## / { exit }
  section && /^```cpp$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }' "$root/README.md")
[ -n "$shown" ] || { echo "FAIL: the README shows no host program" >&2; exit 1; }
diff <(echo "$shown") "$root/examples/host_program.cpp" >&2 ||
  { echo "FAIL: the README's host program is not examples/host_program.cpp" >&2; exit 1; }
echo PASS
