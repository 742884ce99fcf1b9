#!/usr/bin/env bash
# The web interface against 20 simulated devices, for a browser on this
# machine: the devices in one private namespace, zrcomm ui on 127.0.0.1 in
# the other (where its broadcasts stay), and a relay through a unix socket
# that makes the same address and port, 127.0.0.1:PORT, reachable outside.
# Prints the address to open; runs until Ctrl-C, then removes everything.
# Needs root and a build (cmake --preset default && cmake --build --preset default).
#   bash scripts/ui-demo.sh [BUILD_DIR]        (port: ZRCOMM_UI_PORT, 8719)
here=$(cd "$(dirname "$0")" && pwd)
ZRCOMM="${1:-$here/../build}/tools/zrcomm/zrcomm"
port=${ZRCOMM_UI_PORT:-8719}
python=$(command -v python3)
source "$here/netns_pair.sh"
[ -x "$ZRCOMM" ] || fail "no zrcomm at $ZRCOMM; build first"

pair_setup
pair_add_addresses 198.18.1.1 20
pair_start_simulator 20 198.18.1.1 --json --frozen 198.18.1.20

pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pair_cleanup
}
trap stop_all EXIT

ui_out="$WORK_DIR/ui.out"
ip netns exec "$HOST_NS" "$ZRCOMM" ui --listen "127.0.0.1:$port" >"$ui_out" 2>&1 &
pids+=($!)
tries=0
until grep -q '^zrcomm ui: open ' "$ui_out"; do
  kill -0 "${pids[0]}" 2>/dev/null || fail "zrcomm ui stopped: $(cat "$ui_out")"
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || fail "zrcomm ui printed no address within 10 s"
  sleep 0.05
done
relay="$WORK_DIR/ui.sock"
ip netns exec "$HOST_NS" "$python" "$here/ui_relay.py" inside "$relay" "$port" &
pids+=($!)
tries=0
until [ -S "$relay" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || fail "the relay did not start"
  sleep 0.05
done
"$python" "$here/ui_relay.py" outside "$port" "$relay" &
pids+=($!)

echo "20 simulated devices (the one at 198.18.1.20 ignores settings) in namespace $SIM_NS;"
echo "zrcomm ui in namespace $HOST_NS, relayed to this machine's 127.0.0.1:$port."
echo
echo "Open in a browser on this machine:"
sed -n 's/^zrcomm ui: open /  /p' "$ui_out"
echo
echo "Ctrl-C stops the devices, the interface and the relay."
wait "${pids[0]}"
