#!/usr/bin/env bash
# The discovery layer against a raw poll + recvfrom collector on identical
# reply bursts (bench/discovery_burst.cpp): `zrcomm simulate` answers each
# information request with N replies, each from an address of its own, and
# the two collectors take turns, several rounds, in one run. Host and
# devices live in two private network namespaces joined by a veth pair
# (scripts/netns_pair.sh, 198.18.0.0/15), as in bench/burst.sh; the
# collector has a CPU of its own, and the simulator shares it while the
# bursts are queued (see below). Needs root.
#
#   bench/discovery_burst.sh [BUILD_DIR [RESULTS.json]]   (default build-bench)
#   (the paced mode's rows go beside it, into RESULTS_paced.json)
#   ZRCOMM_DISCOVERY_BURST_ROUNDS    rounds, medians reported (default 31)
#   ZRCOMM_DISCOVERY_BURST_DEVICES   replies per burst (default 10000)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
results=${2:-$build/results/discovery_burst.json}
rounds=${ZRCOMM_DISCOVERY_BURST_ROUNDS:-31}
devices=${ZRCOMM_DISCOVERY_BURST_DEVICES:-10000}
ZRCOMM=$build/tools/zrcomm/zrcomm
collect=$build/bench/zrcomm_discovery_burst
reply_port=19998

if [ "$(id -u)" -ne 0 ]; then
  echo "discovery bursts skipped: the network namespaces need root"
  exit 0
fi
cmake --build "$build" --target zrcomm_discovery_burst >/dev/null
if ! cmake --build "$build" --target zrcomm_cli >/dev/null 2>&1 || [ ! -x "$ZRCOMM" ]; then
  echo "discovery bursts skipped: the zrcomm tool is not built"
  exit 0
fi
mkdir -p "$(dirname "$results")"

FAIL_LABEL="discovery bursts"
source scripts/netns_pair.sh

pair_setup 15
pair_host_default_route  # the raw collector's limited broadcast leaves by the veth
pair_add_local_range 198.19.0.0/16
source bench/allowed_cpus.sh
collector_cpu=$(bench_cpu 2)
# The simulator starts on the collector's CPU: in the queued mode it has
# sent the whole burst before the collector is timed, and a burst written
# on the collector's CPU is a burst that the collector's cache flush
# empties from every cache (written on another, part of it may wait in that
# CPU's cache). Paced, it needs a CPU of its own (moved there below).
SIM_CPUS=$collector_cpu
sim_cpu=$(bench_cpu 0)

# One simulator for every burst: it answers each request with all its
# devices at once, for at most as long as the rounds can take.
pair_start_simulator "$devices" 198.19.0.1 --spread 0 --reply-port "$reply_port" --duration 900

receive_errors() {  # UDP datagrams the host's kernel dropped for a full receive buffer
  in_host awk '/^Udp:/ && $2 ~ /^[0-9]+$/ { print $6 }' /proc/net/snmp
}
drops_before=$(receive_errors)
in_host taskset -c "$collector_cpu" timeout 900 "$collect" "$reply_port" "$devices" "$rounds" \
  "$results" queued || fail "the collector failed in the queued mode"
taskset -a -p -c "$sim_cpu" "$SIM_PID" >/dev/null || fail "cannot move the simulator to CPU $sim_cpu"
in_host taskset -c "$collector_cpu" timeout 900 "$collect" "$reply_port" "$devices" "$rounds" \
  "${results%.json}_paced.json" live || fail "the collector failed in the paced mode"
echo "datagrams the host's kernel dropped for a full receive buffer: $(($(receive_errors) - drops_before))"
pair_stop_simulator
requests=$(sed -n 's/.*stopped after \([0-9]*\) requests.*/\1/p' "$SIM_LOG")
echo "the simulator answered ${requests:-?} requests (expected $((rounds * 4)))"
