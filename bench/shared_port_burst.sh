#!/usr/bin/env bash
# The cost of sharing the reply port (bench/shared_port_burst.cpp): `zrcomm
# simulate` answers each information request with N replies spread over
# 500 ms, a pace every program keeps up with, each from an address of its
# own, and a discovery collects each burst while 0, 1, 2 or 4 other
# programs have joined it on the port. Host and devices live in two private
# network namespaces joined by a veth pair (scripts/netns_pair.sh,
# 198.18.0.0/15); the simulator has a CPU of its own, the holder and the
# joined programs another. Needs root.
#
#   bench/shared_port_burst.sh [BUILD_DIR [RESULTS.json]]   (default build-bench)
#   ZRCOMM_SHARED_PORT_ROUNDS    rounds, medians reported (default 31)
#   ZRCOMM_SHARED_PORT_DEVICES   replies per burst (default 10000)
#   ZRCOMM_SHARED_PORT_SPREAD    ms over which each burst is spread (default 500)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
results=${2:-$build/results/shared_port_burst.json}
rounds=${ZRCOMM_SHARED_PORT_ROUNDS:-31}
devices=${ZRCOMM_SHARED_PORT_DEVICES:-10000}
spread=${ZRCOMM_SHARED_PORT_SPREAD:-500}
ZRCOMM=$build/tools/zrcomm/zrcomm
collect=$build/bench/zrcomm_shared_port_burst

if [ "$(id -u)" -ne 0 ]; then
  echo "shared port bursts skipped: the network namespaces need root"
  exit 0
fi
cmake --build "$build" --target zrcomm_shared_port_burst zrcomm_cli >/dev/null
mkdir -p "$(dirname "$results")"

FAIL_LABEL="shared port bursts"
source scripts/netns_pair.sh

pair_setup 15
pair_add_local_range 198.19.0.0/16
source bench/allowed_cpus.sh
SIM_CPUS=$(bench_cpu 0)
pair_start_simulator "$devices" 198.19.0.1 --spread "$spread" --duration 900
# The holder and the joined programs share one CPU, another than the
# simulator's: a program woken on another CPU is an interrupt between
# virtual CPUs, whose cost the hypervisor sets, and with the programs on
# three CPUs these rows moved by up to 20 % from one run to the next (on one
# they stayed within 6 %). At this pace that CPU is mostly idle.
holder_cpu=$(bench_cpu 1)
in_host taskset -c "$holder_cpu" timeout 900 "$collect" 19998 "$devices" "$rounds" "$results" ||
  fail "the collector failed, or a program missed replies"
pair_stop_simulator
