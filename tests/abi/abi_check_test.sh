#!/usr/bin/env bash
# The ABI check fails on a class that grew a member, and on a new SONAME
# until the baseline is regenerated; it passes on an unchanged build, on an
# added function, and on a change inside that only moves the standard
# library's instantiations. The check is the script CI runs, on a library
# that takes ZrEndpoint from the real public header.
#
#   abi_check_test.sh SOURCE_DIR CXX
set -euo pipefail
source_dir=$1
cxx=$2
check="$source_dir/scripts/abi-check.sh"
baseline_script="$source_dir/scripts/abi-baseline.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/zrcomm-abi-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# A copy of the public headers, as a variant of the library sees them.
headers() {  # headers NAME: a copy under $work/NAME/include
  mkdir -p "$work/$1/include"
  cp -r "$source_dir/include/zrcomm" "$work/$1/include/"
}

# What the library does inside: a standard container of its own, whose
# template instantiations come out as weak symbols the library exports.
inside='#include <map>
static std::map<int, double> kept;
ZRCOMM_API void ZrProbeKeep(int key) { kept[key] = 1.0; }'

# build NAME SONAME [SOURCE]: libprobe.so from the variant's headers, with
# SOURCE (by default what it does inside) beside the probe function.
build() {
  local dir="$work/$1"
  {
    echo '#include <zrcomm/endpoint.h>'
    echo 'ZRCOMM_API uint16_t ZrProbePort(const ZrEndpoint& endpoint) { return endpoint.Port(); }'
    echo "${3-$inside}"
  } >"$dir/probe.cpp"
  "$cxx" -std=c++17 -g -O2 -fPIC -shared -fvisibility=hidden -I"$dir/include" \
    -Wl,-soname,"$2" -o "$dir/libprobe.so" "$dir/probe.cpp"
}

# run_check NAME: the check of the variant against the baseline, its output
# in $work/NAME/output; returns the check's exit status.
run_check() {
  bash "$check" --baseline "$work/baseline" --headers "$work/$1/include/zrcomm" \
    "$work/$1/libprobe.so" >"$work/$1/output" 2>&1
}

headers original
build original libprobe.so.1
bash "$baseline_script" --baseline "$work/baseline" --headers "$work/original/include/zrcomm" \
  "$work/original/libprobe.so" >/dev/null
[ -f "$work/baseline/libprobe.so.1.xml" ] || fail "the baseline script wrote no libprobe.so.1.xml"

# The variants: each a copy of the headers, changed or not.
headers unchanged
build unchanged libprobe.so.1

headers grown
sed -i 's|^  std::unique_ptr<Impl> impl_;$|&\n  int added_ = 0;|' "$work/grown/include/zrcomm/endpoint.h"
grep -q '^  int added_ = 0;$' "$work/grown/include/zrcomm/endpoint.h" ||
  fail "the endpoint's header has no private member impl_ to add a member after"
build grown libprobe.so.1

headers renamed
cp "$work/grown/include/zrcomm/endpoint.h" "$work/renamed/include/zrcomm/endpoint.h"
build renamed libprobe.so.2

headers added
build added libprobe.so.1 "$inside
ZRCOMM_API int ZrProbeAdded() { return 1; }"

# The same function, its container now a vector: the map's instantiations
# are gone from the exported symbols, the library's own functions are not.
headers inside
build inside libprobe.so.1 '#include <vector>
static std::vector<double> kept;
ZRCOMM_API void ZrProbeKeep(int key) { kept.resize(static_cast<size_t>(key) + 1); }'
nm -D --defined-only "$work/original/libprobe.so" | grep -q '_ZNSt8_Rb_tree' ||
  fail "the original exports no instantiation of the map to lose"

# name  exit status  what the output must say
cases=(
  "unchanged|0|libprobe.so.1: the same ABI as the baseline"
  "grown|1|libprobe.so.1: the ABI changed incompatibly without a new SONAME"
  "grown|1|'int added_'"
  "grown|1|class ZrEndpoint"
  "renamed|1|libprobe.so.2: the SONAME changed (the baseline has libprobe.so.1.xml)"
  "added|0|libprobe.so.1: compatible, with additions that the baseline lacks"
  "added|0|ZrProbeAdded"
  "inside|0|libprobe.so.1: the same ABI as the baseline"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name expected said <<<"$entry"
  status=0
  run_check "$name" || status=$?
  if [ "$status" -ne "$expected" ]; then
    fail "$name: the check exited $status, not $expected"
    sed 's/^/  /' "$work/$name/output" >&2
  elif ! grep -qF -- "$said" "$work/$name/output"; then
    fail "$name: the check did not say \"$said\""
    sed 's/^/  /' "$work/$name/output" >&2
  fi
done

# Regenerated with the new SONAME, the baseline holds the renamed library,
# and the older baseline is gone.
bash "$baseline_script" --baseline "$work/baseline" --headers "$work/renamed/include/zrcomm" \
  "$work/renamed/libprobe.so" >/dev/null
[ ! -e "$work/baseline/libprobe.so.1.xml" ] || fail "the baseline of the old SONAME is still there"
run_check renamed || fail "renamed, with its baseline regenerated: $(cat "$work/renamed/output")"

[ "$failures" -eq 0 ] || exit 1
echo "abi check: ${#cases[@]} cases and the regenerated baseline as expected"
