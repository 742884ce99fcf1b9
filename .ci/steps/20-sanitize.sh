#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (the sanitize
# preset) and runs every test. The preset sends sanitizer reports to
# build-sanitize/sanitizer.<pid> rather than to standard error, where a test
# that captures the log would hide them; any such file fails the step, also
# one written by a child process whose exit status was lost.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
rm -f build-sanitize/sanitizer.*
status=0
ctest --preset sanitize -j "$(nproc)" || status=$?

shopt -s nullglob
reports=(build-sanitize/sanitizer.*)
if [ ${#reports[@]} -gt 0 ]; then
  echo "sanitize: ${#reports[@]} sanitizer report(s):" >&2
  head -n 60 "${reports[@]}" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
