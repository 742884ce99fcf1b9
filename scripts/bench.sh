#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench), runs them and prints a
# table of ratios, each case against what it is compared with in the same
# process: the two timed in turn in one loop, each repetition a round with
# a ratio of its own, and the table shows the median of the rounds and
# their spread, and every goal as met or not. The socket benchmarks, the
# reply bursts and the fleet discovery run inside private network
# namespaces (root needed). Each run's ratios are kept in
# results/ratios.json and compared with the run before's, row by row.
#
#   ZRCOMM_BENCH_REPETITIONS  rounds of each comparison (default 7)
#   ZRCOMM_BENCH_MIN_TIME     seconds per round (default 0.2)
#   ZRCOMM_BENCH_WARMUP       seconds each round runs before it is timed
#                             (default 0.05)
#
# Every process is pinned to one of the CPUs that this script may use (run
# it under `taskset -c LIST` to give it CPUs that nothing else uses): the
# codec benchmarks on the first, the socket benchmarks on the second, side
# by side, and the scripts after them as bench/allowed_cpus.sh says.
#   ZRCOMM_BENCH_BURST        0 skips the reply bursts
#   ZRCOMM_BENCH_FLEET        0 skips the fleet discovery (bench/discover_fleet.sh)
#   ZRCOMM_BENCH_PYTHON       0 skips the Python module's benchmarks
#   ZRCOMM_BENCH_SERVE        0 skips the site service's
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=${ZRCOMM_BENCH_REPETITIONS:-7}
min_time=${ZRCOMM_BENCH_MIN_TIME:-0.2}
warmup=${ZRCOMM_BENCH_WARMUP:-0.05}
build=build-bench
results=$build/results

bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZRCOMM_BUILD_BENCH=ON \
  -DZRCOMM_BUILD_TOOLS=ON -DZRCOMM_BUILD_TESTS=OFF -DZRCOMM_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" \
  --target zrcomm_codec_bench zrcomm_socket_bench zrcomm_ratio_table
mkdir -p "$results"
source bench/allowed_cpus.sh

run() {  # run NAME CPU [WRAPPER...]: one benchmark executable, JSON into results/
  local name=$1 cpu=$2
  shift 2
  echo "== $name benchmarks ($repetitions rounds of each comparison, on CPU $cpu)"
  # Each round is warmed up before it is timed, so that no round pays for
  # the caches and the branch history that the one before left cold.
  "$@" taskset -c "$cpu" "$build/bench/zrcomm_${name}_bench" \
    --benchmark_repetitions="$repetitions" \
    --benchmark_min_time="$min_time" \
    --benchmark_min_warmup_time="$warmup" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json \
    >"$results/$name.txt" 2>&1
}

# The benchmarks in memory and on loopback side by side, each on a CPU of
# its own (one after the other when only one CPU is allowed); a round's two
# sides always run on the same core.
run codec "$(bench_cpu 0)" &
codec_run=$!
if [ "${#BENCH_CPUS[@]}" -lt 2 ]; then wait "$codec_run" && codec_run=; fi
jsons=("$results/codec.json")
if [ "$(id -u)" -eq 0 ]; then
  run socket "$(bench_cpu 1)" tests/support/netns_run.sh
  jsons+=("$results/socket.json")
else
  echo "== socket benchmarks skipped: a private network namespace needs root"
fi
if [ -n "$codec_run" ]; then wait "$codec_run"; fi

if [ "$(id -u)" -eq 0 ] && [ "${ZRCOMM_BENCH_BURST:-1}" != 0 ]; then
  echo "== discovery layer against a raw collector on reply bursts"
  if bash bench/discovery_burst.sh "$build" "$results/discovery_burst.json" \
    >"$results/discovery_burst.txt" 2>&1; then
    jsons+=("$results/discovery_burst.json" "$results/discovery_burst_paced.json")
  else
    echo "   failed: see $results/discovery_burst.txt"
  fi
fi

if [ "$(id -u)" -eq 0 ] && [ "${ZRCOMM_BENCH_BURST:-1}" != 0 ]; then
  echo "== reply bursts with 0, 1, 2 and 4 programs sharing the reply port"
  if bash bench/shared_port_burst.sh "$build" "$results/shared_port_burst.json" \
    >"$results/shared_port_burst.txt" 2>&1; then
    jsons+=("$results/shared_port_burst.json")
  else
    echo "   failed: see $results/shared_port_burst.txt"
  fi
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "== hostile padded replies (and replies of another type) against garbage of the same byte rate"
  cmake --build "$build" -j "$(nproc)" --target zrcomm_hostile_mix >/dev/null
  if tests/support/netns_run.sh "$build/bench/zrcomm_hostile_mix" "${ZRCOMM_BENCH_HOSTILE_ROUNDS:-3}" \
    "$results/hostile_mix.json" >"$results/hostile_mix.txt" 2>&1; then
    jsons+=("$results/hostile_mix.json")
  else
    echo "   failed: see $results/hostile_mix.txt"
  fi
fi

# The Python module: decode() against struct.unpack of as many bytes, and a
# discovery of 10,000 fake devices from Python against the same from C++.
if [ "${ZRCOMM_BENCH_PYTHON:-1}" != 0 ] &&
  cmake -S . -B "$build" -DZRCOMM_BUILD_PYTHON=ON >/dev/null 2>&1 &&
  cmake --build "$build" -j "$(nproc)" \
    --target zrcomm_python_package zrcomm_python_discover_baseline >/dev/null; then
  echo "== python benchmarks"
  bash python/bench/run.sh "$build" "$results/python.json" "$repetitions"
  jsons+=("$results/python.json")
else
  echo "== python benchmarks skipped: the Python module is not built"
fi

echo
echo "Medians of $repetitions rounds [smallest-largest] on $(nproc) cores; full output in $results/"
if [ -f "$results/ratios.json" ]; then mv "$results/ratios.json" "$results/ratios.previous.json"; fi
"$build/bench/zrcomm_ratio_table" --save "$results/ratios.json" \
  --previous "$results/ratios.previous.json" "${jsons[@]}"

# zrcomm discover with 10,000 and 50,000 devices into a pipe.
if [ "$(id -u)" -eq 0 ] && [ "${ZRCOMM_BENCH_FLEET:-1}" != 0 ]; then
  echo
  echo "== zrcomm discover with a fleet, into a pipe"
  cmake --build "$build" -j "$(nproc)" --target zrcomm_rows_after_replies zrcomm_cli >/dev/null
  bash bench/discover_fleet.sh "$build" || echo "   failed"
fi

if [ "${ZRCOMM_BENCH_BURST:-1}" != 0 ]; then
  echo
  bash bench/burst.sh "$build"
fi

# The site service with 10,000 devices, and its inventory over 1,000 rounds.
if [ "${ZRCOMM_BENCH_SERVE:-1}" != 0 ] && [ "$(id -u)" -eq 0 ]; then
  echo
  echo "== site service (zrcomm serve)"
  cmake --build "$build" -j "$(nproc)" --target zrcomm_cli zrcomm_serve_rounds >/dev/null
  bash bench/serve.sh "$build" || echo "   failed"
fi

# The web interface: how soon its table shows rows with 10,000 devices, in
# headless Chromium (needs root for the namespaces, and the browser).
if [ "${ZRCOMM_BENCH_UI:-1}" != 0 ] && [ "$(id -u)" -eq 0 ] && command -v chromedriver >/dev/null; then
  echo
  echo "== web interface, time to the first rows"
  bash bench/ui_first_rows.sh "$build" || echo "   failed"
fi

# The web interface's server under hostile HTTP clients: its memory above
# idle and the slowest page meanwhile (needs root for the namespace).
if [ "${ZRCOMM_BENCH_UI:-1}" != 0 ] && [ "$(id -u)" -eq 0 ]; then
  echo
  echo "== web interface under hostile clients"
  bash bench/ui_hostile_clients.sh "$build" || echo "   failed"
fi
