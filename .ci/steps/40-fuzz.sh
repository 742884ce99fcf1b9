#!/usr/bin/env bash
# Fuzzes the decoder for a bounded time: builds the libFuzzer targets with
# clang, writes their seed corpus and dictionary, runs each target for
# FUZZ_SECONDS (60) and fails on any crash, leak, timeout or sanitizer
# report. An input that fails is left under the run directory's artifacts/;
# keep it in fuzz/regressions/ so that the ordinary tests replay it.
set -euo pipefail
cd "$(dirname "$0")/../.."

dir="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
targets=(parse reparse differential)

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZRCOMM_BUILD_FUZZ=ON -DZRCOMM_BUILD_TESTS=OFF -DZRCOMM_BUILD_TOOLS=OFF \
  -DZRCOMM_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" \
  --target zrcomm_fuzz_seeds "${targets[@]/#/zrcomm_fuzz_}"

run="$dir/fuzz-run"
rm -rf "$run"
mkdir -p "$run/seeds" "$run/artifacts"
"$dir/fuzz/zrcomm_fuzz_seeds" "$run/seeds" "$run/zrcomm.dict"

status=0
for target in "${targets[@]}"; do
  corpus="$run/corpus-$target"
  log="$run/$target.log"
  mkdir -p "$corpus"
  # Datagrams reach 32768 bytes; a little more reaches the length check.
  if ! "$dir/fuzz/zrcomm_fuzz_$target" -max_total_time="$seconds" -max_len=32800 \
      -timeout=10 -print_final_stats=1 -dict="$run/zrcomm.dict" \
      -artifact_prefix="$run/artifacts/$target-" "$corpus" "$run/seeds" >"$log" 2>&1 ||
      grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:' "$log"; then
    echo "fuzz: $target FAILED; its log ends:"
    tail -n 40 "$log"
    ls -l "$run/artifacts"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz: $target executed ${runs:-an unknown number of} inputs in ${seconds} s" \
    "(corpus: $(find "$corpus" -type f | wc -l) new inputs)"
done
exit "$status"
