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
log=$(mktemp)

# The build's own lines go to a log, shown only when a step fails; the
# terminal gets the step and the build's percentage as it moves.
step() { echo "demo: $*" >&2; }
progress() {
  local line shown=""
  while IFS= read -r line; do
    echo "$line" >>"$log"
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]] && [ "${BASH_REMATCH[1]}" != "$shown" ]; then
      shown=${BASH_REMATCH[1]}
      printf '\rdemo: building, %s%% done' "$shown" >&2
    fi
  done
  [ -z "$shown" ] || printf '\n' >&2
}
failed() {
  echo "demo: $1 failed; its last lines:" >&2
  tail -n 30 "$log" >&2
  exit 1
}

step "checking the packages the build needs (apt-get installs what is missing)"
bash scripts/install-deps.sh
step "configuring the build in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >>"$log" 2>&1 || failed "configuring"
step "building the library, the tool and the tests (about 2 minutes on 2 cores)"
cmake --build "$build" -j "$(nproc)" 2>&1 | progress || failed "the build"
rm -f "$log"
# An absolute path, whether the build directory was given as one or not.
ZRCOMM=$(cd "$build" && pwd)/tools/zrcomm/zrcomm

devices=20
FAIL_LABEL=demo
source scripts/netns_pair.sh
step "starting $devices simulated devices on 198.18.1.1-$devices in a private network namespace"
pair_setup 15
pair_add_addresses 198.18.1.1 "$devices"
pair_start_simulator "$devices" 198.18.1.1

echo "Discovering the $devices simulated devices on 198.18.1.1-$devices (zrcomm discover):"
in_host "$ZRCOMM" discover --expect "$devices"
