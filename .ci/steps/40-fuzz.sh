#!/usr/bin/env bash
# Fuzzes the decoder for a bounded time: builds the libFuzzer targets with
# clang, writes their seed corpora and dictionary, runs each decoder target
# for FUZZ_SECONDS (60), each of the tool's (its JSON and display, its
# simulated devices) for FUZZ_TOOL_SECONDS (40), the web interface's
# request handling for FUZZ_UI_SECONDS (30) and the discovery library's
# record JSON reader for FUZZ_VALUES_SECONDS (20), and fails on any crash,
# leak, timeout, excess memory or sanitizer report. An input that fails is
# left under the run directory's artifacts/; keep it in fuzz/regressions/ so
# that the ordinary tests replay it.
set -euo pipefail
cd "$(dirname "$0")/../.."

dir="${FUZZ_BUILD_DIR:-build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"
tool_seconds="${FUZZ_TOOL_SECONDS:-40}"
ui_seconds="${FUZZ_UI_SECONDS:-30}"
values_seconds="${FUZZ_VALUES_SECONDS:-20}"
targets=(parse reparse differential tool_json simulator ui_request record_json)

CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZRCOMM_BUILD_FUZZ=ON -DZRCOMM_BUILD_TESTS=OFF -DZRCOMM_BUILD_TOOLS=ON \
  -DZRCOMM_BUILD_EXAMPLES=OFF -DZRCOMM_BUILD_PYTHON=OFF -DZRCOMM_WERROR=ON >/dev/null
cmake --build "$dir" -j "$(nproc)" \
  --target zrcomm_fuzz_seeds zrcomm_fuzz_tool_seeds "${targets[@]/#/zrcomm_fuzz_}"

run="$dir/fuzz-run"
rm -rf "$run"
mkdir -p "$run/seeds" "$run/seeds-tool_json" "$run/seeds-simulator" "$run/artifacts"
"$dir/fuzz/zrcomm_fuzz_seeds" "$run/seeds" "$run/zrcomm.dict"
"$dir/fuzz/zrcomm_fuzz_tool_seeds" "$run/seeds-tool_json" "$run/seeds-simulator"

status=0
for target in "${targets[@]}"; do
  corpus="$run/corpus-$target"
  log="$run/$target.log"
  mkdir -p "$corpus"
  budget=$seconds
  seeds=("$run/seeds")
  dict="$run/zrcomm.dict"
  case "$target" in
    tool_json) budget=$tool_seconds seeds+=("$run/seeds-tool_json") ;;
    # The tool's JSON seeds are records' JSON texts.
    record_json) budget=$values_seconds seeds=("$run/seeds-tool_json") dict=fuzz/record_json.dict ;;
    simulator) budget=$tool_seconds seeds=("$run/seeds-simulator") ;;
    # Its own seeds and words; inputs of up to 32800 bytes pass the limit of a head.
    ui_request) budget=$ui_seconds seeds=(fuzz/ui_seeds) dict=fuzz/ui_request.dict ;;
  esac
  # Datagrams reach 32768 bytes; a little more reaches the length check.
  if ! "$dir/fuzz/zrcomm_fuzz_$target" -max_total_time="$budget" -max_len=32800 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -dict="$dict" \
      -artifact_prefix="$run/artifacts/$target-" "$corpus" "${seeds[@]}" >"$log" 2>&1 ||
      grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:' "$log"; then
    echo "fuzz: $target FAILED; its log ends:"
    tail -n 40 "$log"
    ls -l "$run/artifacts"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz: $target executed ${runs:-an unknown number of} inputs in ${budget} s" \
    "(corpus: $(find "$corpus" -type f | wc -l) new inputs)"
done
exit "$status"
