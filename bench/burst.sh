#!/usr/bin/env bash
# Reply bursts: `zrcomm simulate` answers one information request with N
# replies, each from an address of its own, and the host collects them:
# with the library's sockets (zrcomm_burst_collect), the same on a host CPU
# that a busy loop shares (a host busy elsewhere, which the socket's
# receive buffer must bridge), and with `zrcomm discover --json`. Host and
# devices live in two private network namespaces joined by a veth pair
# (scripts/netns_pair.sh, 198.18.0.0/15); the devices' addresses are the
# local range 198.19.0.0/16 of their namespace. Needs root.
#
#   bench/burst.sh [BUILD_DIR]     (default build-bench)
#   ZRCOMM_BURST_REPETITIONS       runs of each case, medians reported (default 3)
#   ZRCOMM_BURST_DEVICES           device counts of the bursts (default "1000 10000")
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
repetitions=${ZRCOMM_BURST_REPETITIONS:-3}
device_counts=${ZRCOMM_BURST_DEVICES:-1000 10000}
ZRCOMM=$build/tools/zrcomm/zrcomm
collect=$build/bench/zrcomm_burst_collect
reply_port=19998
default_spread=100  # what `zrcomm simulate` uses without --spread

if [ "$(id -u)" -ne 0 ]; then
  echo "reply bursts skipped: the network namespaces need root"
  exit 0
fi
cmake --build "$build" --target zrcomm_burst_collect >/dev/null
if ! cmake --build "$build" --target zrcomm_cli >/dev/null 2>&1 || [ ! -x "$ZRCOMM" ]; then
  echo "reply bursts skipped: the zrcomm tool is not built"
  exit 0
fi

FAIL_LABEL="reply bursts"
source scripts/netns_pair.sh
busy=
# The simulator takes the first allowed CPU, the host (and the busy loop
# beside it) the last.
source bench/allowed_cpus.sh
sim_cpu=$(bench_cpu 0)
host_cpu=${BENCH_CPUS[${#BENCH_CPUS[@]} - 1]}
stop_busy() {
  if [ -n "$busy" ]; then
    kill "$busy" 2>/dev/null || true
    wait "$busy" 2>/dev/null || true
    busy=
  fi
}
cleanup() {
  stop_busy
  pair_cleanup
}
trap cleanup EXIT

pair_setup 15
pair_host_default_route  # the limited broadcast leaves by the veth
pair_add_local_range 198.19.0.0/16
SIM_CPUS=$sim_cpu

receive_errors() {  # UDP datagrams the host's kernel dropped for a full receive buffer
  in_host awk '/^Udp:/ && $2 ~ /^[0-9]+$/ { print $6 }' /proc/net/snmp
}

# burst COUNT SPREAD COLLECTOR...: one simulator run (on the first allowed CPU)
# answering one request; prints "received sent collect_ms buffer_drops".
burst() {
  local count=$1 spread=$2
  shift 2
  pair_start_simulator "$count" 198.19.0.1 --spread "$spread" --reply-port "$reply_port" \
    --duration 120
  local drops_before received collect_ms
  drops_before=$(receive_errors)
  # What a collector says on standard error (the tool's summary) is not part
  # of the table; it is kept beside its output.
  in_host "$@" >"$WORK_DIR/collector.out" 2>>"$WORK_DIR/collector.err"
  if [ "$1" != "$ZRCOMM" ]; then
    received=$(sed -n 's/.*"received": \([0-9]*\).*/\1/p' "$WORK_DIR/collector.out")
    collect_ms=$(sed -n 's/.*"collect_ms": \([0-9.]*\).*/\1/p' "$WORK_DIR/collector.out")
  else
    received=$(grep -c '"record"' "$WORK_DIR/collector.out" || true)
    collect_ms=-
  fi
  sleep 0.2  # replies still in flight reach the host before the count
  pair_stop_simulator
  local sent
  sent=$(sed -n 's/.* and \([0-9]*\) replies$/\1/p' "$SIM_LOG")
  echo "$received ${sent:-0} $collect_ms $(($(receive_errors) - drops_before))"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "Reply bursts, $repetitions runs of each: replies received / sent over all runs and in the"
echo "worst run; median ms from the request to the last reply; datagrams the host's kernel"
echo "dropped for a full socket receive buffer (all runs)"
printf "%-9s %7s %6s  %-24s %7s %10s %12s\n" collector devices spread "received / sent" worst \
  collect_ms buffer_drops
for count in $device_counts; do
  for spread in 0 "$default_spread"; do
    for collector in library busy-host tool; do
      case $collector in
        library) command=("$collect" "$reply_port" "$count") ;;
        busy-host) command=(taskset -c "$host_cpu" "$collect" "$reply_port" "$count") ;;
        tool) command=("$ZRCOMM" discover --json --retries 0 --timeout 2 --port "$reply_port") ;;
      esac
      if [ "$collector" = busy-host ]; then
        timeout 600 taskset -c "$host_cpu" sh -c 'while :; do :; done' &
        busy=$!
      fi
      : >"$WORK_DIR/runs"
      for _ in $(seq "$repetitions"); do
        burst "$count" "$spread" "${command[@]}" >>"$WORK_DIR/runs"
      done
      stop_busy
      read -r received sent worst drops < <(awk '{ r += $1; s += $2; d += $4
          q = $2 > 0 ? $1 / $2 : 0; if (NR == 1 || q < w) w = q }
          END { printf "%d %d %.4f %d\n", r, s, w, d }' "$WORK_DIR/runs")
      collect_ms=-
      if [ "$collector" != tool ]; then collect_ms=$(awk '{ print $3 }' "$WORK_DIR/runs" | median); fi
      printf "%-9s %7s %6s  %-24s %7s %10s %12s\n" "$collector" "$count" "$spread" \
        "$(awk -v r="$received" -v s="$sent" 'BEGIN { printf "%.4f (%d / %d)", s ? r / s : 0, r, s }')" \
        "$worst" "$collect_ms" "$drops"
    done
  done
done
