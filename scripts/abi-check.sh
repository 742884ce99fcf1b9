#!/usr/bin/env bash
# The ABI check: compares each built library with its baseline in abi/
# (written by scripts/abi-baseline.sh) and fails on any change that could
# break a program built against the baseline (a function or variable
# removed, a public type changed in size, layout or members, a virtual
# table changed) unless the library's SONAME changed. A library whose
# SONAME changed fails until its baseline is regenerated, so that the new
# baseline comes with the new SONAME. Additions pass; the check names them
# so that the baseline can be brought up to date.
#
#   scripts/abi-check.sh [--baseline DIR] [--headers DIR] [LIBRARY...]
#
# Defaults: DIR abi/, the headers include/zrcomm/, and the libraries that
# the README's test command builds, build/libzrcomm.so and
# build/libzrcomm-discovery.so. abi/suppressions.abignore says what is
# left out of the comparison, and why.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/abi_dump.sh"

abi_options abi-check "$@"
suppressions=$root/abi/suppressions.abignore

work=$(mktemp -d "${TMPDIR:-/tmp}/zrcomm-abi.XXXXXX")
trap 'rm -rf "$work"' EXIT
regenerate="regenerate the baseline with scripts/abi-baseline.sh and commit it"

failed=0
for library in "${libraries[@]}"; do
  [ -f "$library" ] || { echo "abi-check: no library $library: build first" >&2; exit 1; }
  soname=$(abi_soname "$library")
  [ -n "$soname" ] || { echo "abi-check: $library records no SONAME" >&2; exit 1; }
  known="$baseline/$soname.xml"
  if [ ! -f "$known" ]; then
    older=("$baseline/${soname%.so.*}".so.*.xml)
    if [ -e "${older[0]}" ]; then
      echo "abi-check: $soname: the SONAME changed (the baseline has ${older[*]##*/}):" \
        "$regenerate" >&2
    else
      echo "abi-check: $soname has no baseline: $regenerate" >&2
    fi
    failed=1
    continue
  fi
  abi_dump "$library" "$headers" "$work/$soname.xml"
  status=0
  abidiff --no-added-syms --suppressions "$suppressions" "$known" "$work/$soname.xml" \
    >"$work/report" 2>&1 || status=$?
  if [ $((status & 3)) -ne 0 ]; then
    cat "$work/report" >&2
    echo "abi-check: $soname: abidiff failed (status $status)" >&2
    exit 1
  fi
  if [ $((status & 12)) -ne 0 ]; then
    cat "$work/report" >&2
    echo "abi-check: $soname: the ABI changed incompatibly without a new SONAME: keep the" \
      "ABI, or raise the SOVERSION in CMakeLists.txt and $regenerate" >&2
    failed=1
    continue
  fi
  status=0
  abidiff --suppressions "$suppressions" "$known" "$work/$soname.xml" >"$work/report" 2>&1 ||
    status=$?
  if [ $((status & 4)) -ne 0 ]; then
    grep -E "^ +\[A\]" "$work/report" || true
    echo "abi-check: $soname: compatible, with additions that the baseline lacks:" \
      "$regenerate to hold them"
  else
    echo "abi-check: $soname: the same ABI as the baseline"
  fi
done
exit "$failed"
