#!/usr/bin/env bash
# The README shows an example verbatim: the first LANGUAGE block of its
# section HEADING is the file FILE.
#   readme_shows_file_test.sh ROOT HEADING LANGUAGE FILE
set -euo pipefail
root=$1 heading=$2 language=$3 file=$4
shown=$(awk -v heading="## $heading" -v fence="\`\`\`$language" '
  index($0, heading) == 1 { section = 1; next }
  section && /^## / { exit }
  section && $0 == fence { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }' "$root/README.md")
[ -n "$shown" ] || { echo "FAIL: the README's section \"$heading\" shows no $language block" >&2; exit 1; }
diff <(echo "$shown") "$root/$file" >&2 ||
  { echo "FAIL: the README's $language block under \"$heading\" is not $file" >&2; exit 1; }
echo PASS
