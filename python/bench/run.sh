#!/usr/bin/env bash
# The Python module's benchmarks, for scripts/bench.sh: decode() against
# struct.unpack of as many bytes, and a discovery of COUNT fake devices
# from Python against the same discovery from C++, in two private network
# namespaces joined by a veth pair (scripts/netns_pair.sh; the devices'
# addresses are the local range 198.19.0.0/16 of theirs). Writes the rows
# for bench/ratio_table as JSON and prints the device counts. Needs root for
# the discovery; without it only decode runs.
#
#   python/bench/run.sh BUILD_DIR OUTPUT.json [REPETITIONS]
#   ZRCOMM_BENCH_PYTHON_DEVICES   devices of the discovery (default 10000)
#   ZRCOMM_BENCH_PYTHON_RUNS      runs of each discovery, median reported (default 5)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=$1 output=$2 repetitions=${3:-7}
count=${ZRCOMM_BENCH_PYTHON_DEVICES:-10000}
python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' "$build/CMakeCache.txt")
bench=python/bench/bench_python.py
baseline=$build/python/bench/zrcomm_python_discover_baseline
export PYTHONPATH=$PWD/$build/python

source bench/allowed_cpus.sh
# On one CPU, so that the rounds' two sides never meet different caches.
decode_rows=$(taskset -c "$(bench_cpu 0)" "$python" "$bench" decode "$((repetitions * 2 + 1))")
if [ "$(id -u)" -ne 0 ]; then
  echo "python discovery skipped: the network namespaces need root"
  echo "$decode_rows" >"$output"
  exit 0
fi

FAIL_LABEL="python benchmarks"
source scripts/netns_pair.sh
pair_setup 15
pair_host_default_route  # the limited broadcast leaves by the veth
pair_add_local_range 198.19.0.0/16

# The fake devices spread their answers over half a second, as devices that
# answer a broadcast do, so that a full receive buffer does not decide.
: >"$SIM_LOG"
ip netns exec "$SIM_NS" env PYTHONPATH="$PYTHONPATH" "$python" "$bench" devices "$count" \
  198.19.0.1 0.5 >"$SIM_LOG" 2>&1 &
SIM_PID=$!
tries=0
until grep -q ready "$SIM_LOG"; do
  kill -0 "$SIM_PID" 2>/dev/null || fail "the fake devices stopped early"
  tries=$((tries + 1))
  [ "$tries" -le 400 ] || fail "the fake devices did not start within 20 s"
  sleep 0.05
done

python_times=() cpp_times=() python_found=() cpp_found=()
for ((i = 0; i < ${ZRCOMM_BENCH_PYTHON_RUNS:-5}; i++)); do
  read -r found took < <(in_host "$python" "$bench" discover "$count" 10)
  python_times+=("$took") python_found+=("$found")
  sleep 1  # the last answers of one run are gone before the next asks
  read -r found took < <(in_host "$baseline" "$count" 10000)
  cpp_times+=("$took") cpp_found+=("$found")
  sleep 1
done
pair_stop_simulator

# Each run's ratio pairs the Python discovery with the C++ one right after.
PYTHONPATH=$PWD/python/bench:$PYTHONPATH "$python" - "$output" "$decode_rows" \
  "${python_times[*]}" "${cpp_times[*]}" "$count" <<'PY'
import json, sys
from bench_python import ratio_rows
output, decode_rows, python_times, cpp_times, count = sys.argv[1:]
rows = json.loads(decode_rows)["benchmarks"]
rows += ratio_rows(f"python:discover_{count}@baseline", 910,
                   [float(t) * 1e9 for t in python_times.split()],
                   [float(t) * 1e9 for t in cpp_times.split()])
with open(output, "w") as out:
    json.dump({"benchmarks": rows}, out)
PY
echo "python discovery of $count fake devices: devices kept from Python ${python_found[*]}," \
  "from C++ ${cpp_found[*]} (baseline: the same discovery from C++)"
