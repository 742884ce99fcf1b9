#!/usr/bin/env bash
# The README's first command: installs what the build needs, builds
# everything, then discovers 20 simulated devices and prints their table.
#
# The devices and the discovery run in two private network namespaces
# joined by a veth pair, with addresses from the benchmarking range
# 198.18.0.0/15, so that the broadcast crosses a real link and never
# leaves this machine. Needs root (for the namespaces); the namespaces
# and the simulator are removed on exit, whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "demo: run as root: it creates private network namespaces" >&2
  exit 1
fi

build=${ZRCOMM_BUILD_DIR:-build}
bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
zrcomm=$(pwd)/$build/tools/zrcomm/zrcomm

devices=20
tag="zrdemo$$"
host_ns="${tag}h"
sim_ns="${tag}s"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  ip netns del "$host_ns" 2>/dev/null || true
  ip netns del "$sim_ns" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip netns add "$host_ns"
ip netns add "$sim_ns"
ip -n "$host_ns" link add zhost type veth peer name zsim netns "$sim_ns"
ip -n "$host_ns" link set lo up
ip -n "$host_ns" addr add 198.18.0.1/15 dev zhost
ip -n "$host_ns" link set zhost up
ip -n "$sim_ns" link set lo up
ip -n "$sim_ns" addr add 198.18.0.2/15 dev zsim
ip -n "$sim_ns" link set zsim up
for ((i = 1; i <= devices; i++)); do
  echo "addr add 198.18.1.$i/15 dev zsim"
done | ip -n "$sim_ns" -batch -

list=$(mktemp)
ip netns exec "$sim_ns" "$zrcomm" simulate --devices "$devices" --base 198.18.1.1 \
  >"$list" 2>/dev/null &
sim_pid=$!
# The simulator lists its devices once it listens.
for ((tries = 0; $(wc -l <"$list") <= devices; tries++)); do
  [ "$tries" -lt 200 ] || { echo "demo: the simulator did not start" >&2; exit 1; }
  sleep 0.05
done
rm -f "$list"

echo "Discovering the $devices simulated devices on 198.18.1.1-$devices (zrcomm discover):"
ip netns exec "$host_ns" "$zrcomm" discover --expect "$devices"
