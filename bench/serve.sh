#!/usr/bin/env bash
# zrcomm serve with 10,000 simulated devices in private namespaces: the
# round time, the service's CPU per round, the inventory's rows written per
# round once nothing changes, /metrics' size and time; then the inventory
# fed 1,000 rounds directly (zrcomm_serve_rounds) for its size on disk.
# Prints a few lines.
#   serve.sh BUILD_DIR [DEVICES] [ROUNDS]
build=$1
devices=${2:-10000}
rounds=${3:-5}
ZRCOMM="$build/tools/zrcomm/zrcomm"
here=$(dirname "$0")
source "$here/../scripts/netns_pair.sh"

pair_setup 15
pair_add_local_range 198.19.0.0/16
pair_start_simulator "$devices" 198.19.0.1 --spread 1000

log="$WORK_DIR/serve.log"
ip netns exec "$HOST_NS" "$ZRCOMM" serve --set "database=$WORK_DIR/inventory.db" \
  --set interfaces=zhost --set interval=4 --set timeout=2.5 --set change_logs=none \
  --set metrics_without_token=yes >/dev/null 2>"$log" &
serve_pid=$!
trap 'kill "$serve_pid" 2>/dev/null || true; wait "$serve_pid" 2>/dev/null || true; pair_cleanup' EXIT
metric() {  # metric NAME: its value in the service's /metrics
  in_host curl -sS http://127.0.0.1:8720/metrics | awk -v name="$1" '$1 == name { print $2 }'
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$serve_pid/stat"; }
tries=0
until [ "$(metric 'zrcomm_devices{state="answering"}' 2>/dev/null)" = "$devices" ]; do
  kill -0 "$serve_pid" 2>/dev/null || fail "zrcomm serve stopped: $(cat "$log")"
  tries=$((tries + 1))
  [ "$tries" -le 300 ] || fail "not all $devices devices in the inventory within 60 s"
  sleep 0.2
done
# From the end of a round on, nothing changes.
wait_rounds() {  # wait_rounds N: until N more rounds have ended, 10 s a round at most
  local until=$(($(metric zrcomm_round_duration_seconds_count) + $1)) tries=0
  while [ "$(metric zrcomm_round_duration_seconds_count)" -lt "$until" ]; do
    tries=$((tries + 1))
    [ "$tries" -le $((100 * $1)) ] || fail "the rounds do not end"
    sleep 0.1
  done
}
wait_rounds 1
count0=$(metric zrcomm_round_duration_seconds_count)
sum0=$(metric zrcomm_round_duration_seconds_sum)
rows0=$(metric zrcomm_inventory_rows_written_total)
cpu0=$(cpu_ticks)
wait_rounds "$rounds"
count1=$(metric zrcomm_round_duration_seconds_count)
sum1=$(metric zrcomm_round_duration_seconds_sum)
rows1=$(metric zrcomm_inventory_rows_written_total)
cpu1=$(cpu_ticks)
hz=$(getconf CLK_TCK)
n=$((count1 - count0))
awk -v n="$n" -v s0="$sum0" -v s1="$sum1" -v r0="$rows0" -v r1="$rows1" -v c0="$cpu0" \
  -v c1="$cpu1" -v hz="$hz" -v d="$devices" 'BEGIN {
  printf "serve with %d devices, %d rounds: %.2f s a round (2.5 s of it collecting answers), %.0f ms of CPU a round, %.0f rows written a round (%.2f per device, one transaction)\n",
    d, n, (s1 - s0) / n, (c1 - c0) * 1000 / hz / n, (r1 - r0) / n, (r1 - r0) / n / d }'
for i in 1 2 3 4 5; do
  in_host curl -sS -o /dev/null -w '%{size_download} %{time_total}\n' http://127.0.0.1:8720/metrics
done | sort -k2 -n | sed -n 3p | awk '{ printf "/metrics: %d bytes in %.1f ms (median of 5)\n", $1, $2 * 1000 }'
echo "inventory after these rounds: $(stat -c %s "$WORK_DIR/inventory.db") bytes"
mkdir -p "$WORK_DIR/quiet" "$WORK_DIR/changing"
"$build/bench/zrcomm_serve_rounds" "$WORK_DIR/quiet" "$devices" 1000 0 >"$WORK_DIR/quiet.json"
"$build/bench/zrcomm_serve_rounds" "$WORK_DIR/changing" "$devices" 1000 10 >"$WORK_DIR/changing.json"
echo "1,000 rounds fed directly, nothing changing: $(cat "$WORK_DIR/quiet.json")"
echo "1,000 rounds fed directly, 10 names changing a round: $(cat "$WORK_DIR/changing.json")"
