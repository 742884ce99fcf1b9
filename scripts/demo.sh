#!/usr/bin/env bash
# The README's first command: installs what the build needs, builds
# everything, then discovers 20 simulated devices and prints their table.
#
# The devices and the discovery run in two private network namespaces
# joined by a veth pair (scripts/netns_pair.sh), with addresses from the
# benchmarking range 198.18.0.0/15, so that the broadcast crosses a real
# link and never leaves this machine. Needs root (for the namespaces); the
# namespaces and the simulator are removed on exit, whatever happens.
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
# An absolute path, whether the build directory was given as one or not.
ZRCOMM=$(cd "$build" && pwd)/tools/zrcomm/zrcomm

devices=20
FAIL_LABEL=demo
source scripts/netns_pair.sh
pair_setup 15
pair_add_addresses 198.18.1.1 "$devices"
pair_start_simulator "$devices" 198.18.1.1

echo "Discovering the $devices simulated devices on 198.18.1.1-$devices (zrcomm discover):"
in_host "$ZRCOMM" discover --expect "$devices"
