#!/usr/bin/env bash
# zrcomm discover with a fleet: `zrcomm simulate` plays N devices (10,000
# and 50,000) answering one information request over a spread of 100 ms
# and of 1 s, and `zrcomm discover` (a table, and --json) lists them into a
# pipe that is read as it writes (bench/rows_after_replies.cpp). Prints,
# for each case, the devices listed of those that answered, how long after
# the last reply reached the host the last row came, and the tool's peak
# memory per device; and each goal as met or not: every device listed, and
# at 10,000 devices the last row within 20 ms of the last reply. Host and
# devices live in two private network namespaces joined by a veth pair
# (scripts/netns_pair.sh, 198.18.0.0/15; the devices at 198.19.0.0/16).
# Needs root.
#
#   bench/discover_fleet.sh [BUILD_DIR]      (default build-bench)
#   ZRCOMM_FLEET_DEVICES    device counts (default "10000 50000")
#   ZRCOMM_FLEET_SPREADS    spreads in ms (default "100 1000")
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
device_counts=${ZRCOMM_FLEET_DEVICES:-10000 50000}
spreads=${ZRCOMM_FLEET_SPREADS:-100 1000}
ZRCOMM=$build/tools/zrcomm/zrcomm
reader=$build/bench/zrcomm_rows_after_replies
reply_port=19998
latency_goal_ms=20
latency_goal_devices=10000
bytes_per_device_goal=1024

if [ "$(id -u)" -ne 0 ]; then
  echo "fleet discovery skipped: the network namespaces need root"
  exit 0
fi
cmake --build "$build" --target zrcomm_rows_after_replies zrcomm_cli >/dev/null

FAIL_LABEL="fleet discovery"
source scripts/netns_pair.sh
pair_setup 15
pair_host_default_route
pair_add_local_range 198.19.0.0/16
# The simulator on a CPU of its own, the tool and the reader on others.
source bench/allowed_cpus.sh
SIM_CPUS=$(bench_cpu 0)
tool_cpus=$(bench_cpu 1),$(bench_cpu 2)

met=0
missed=0
goals=""
verdict() {  # verdict NAME OK TEXT: counts a goal and adds it to $goals
  if [ "$2" = 1 ]; then
    met=$((met + 1))
    goals+="${goals:+; }$1: met ($3)"
  else
    missed=$((missed + 1))
    goals+="${goals:+; }$1: NOT MET ($3)"
  fi
}

# The tool's own peak with no device answering: what the devices add is
# measured above it.
in_host /usr/bin/time -f "%M" -o "$WORK_DIR/base_kb" "$ZRCOMM" discover --json --retries 0 \
  --timeout 0.3 --port "$reply_port" >/dev/null 2>&1 || true
base_kb=$(tail -n 1 "$WORK_DIR/base_kb")

printf "%-8s %7s %7s  %-17s %9s %10s %8s  %s\n" output devices spread "listed / answered" \
  "last row" "peak MB" "B/device" goals
for count in $device_counts; do
  for spread in $spreads; do
    for form in table json; do
      flags=()
      [ "$form" = json ] && flags=(--json)
      timeout_s=$(awk -v s="$spread" 'BEGIN { printf "%.1f", s / 1000 + 2 }')
      pair_start_simulator "$count" 198.19.0.1 --spread "$spread" --reply-port "$reply_port" \
        --duration 120
      in_host taskset -c "$tool_cpus" bash -c \
        '/usr/bin/time -f "%M" -o "$1/peak_kb" "$2" discover "${@:6}" --retries 0 --timeout "$3" \
          --port "$4" --no-header 2>"$1/discover.err" | "$5" zhost "$4" >"$1/reader.json"' \
        bash "$WORK_DIR" "$ZRCOMM" "$timeout_s" "$reply_port" "$reader" "${flags[@]}" ||
        fail "discover or the reader failed: $(tail -n 3 "$WORK_DIR/discover.err")"
      pair_stop_simulator
      lines=$(sed -n 's/.*"lines": \([0-9]*\).*/\1/p' "$WORK_DIR/reader.json")
      after=$(sed -n 's/.*"last_line_after_ms": \([-0-9.]*\).*/\1/p' "$WORK_DIR/reader.json")
      answered=$(sed -n 's/.* and \([0-9]*\) replies$/\1/p' "$SIM_LOG")
      peak_kb=$(tail -n 1 "$WORK_DIR/peak_kb")
      per_device=$(((peak_kb - base_kb) * 1024 / count))
      goals=""
      verdict "all listed" "$([ "${lines:-0}" -ge "$count" ] && echo 1 || echo 0)" "$lines of $count"
      verdict "memory" "$([ "$per_device" -le "$bytes_per_device_goal" ] && echo 1 || echo 0)" \
        "$per_device B per device"
      if [ "$count" -eq "$latency_goal_devices" ]; then
        ok=$(awk -v a="$after" -v g="$latency_goal_ms" 'BEGIN { print (a >= 0 && a <= g) ? 1 : 0 }')
        verdict "last row <= $latency_goal_ms ms" "$ok" "$after ms"
      fi
      printf "%-8s %7s %7s  %-17s %6s ms %10s %8s  %s\n" "$form" "$count" "$spread" \
        "$lines / ${answered:-?}" "$after" "$((peak_kb / 1024))" "$per_device" "$goals"
    done
  done
done
echo "peak MB: the tool's peak resident memory; B/device: the peak above that of the"
echo "same run with no device answering ($((base_kb / 1024)) MB), divided by the devices: at most"
echo "$bytes_per_device_goal, so that the 65,536 devices a discovery keeps at most stay under 64 MB"
echo "fleet goals: $met met, $missed not met"
