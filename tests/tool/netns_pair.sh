# Sourced by the tool's end-to-end tests: two private network namespaces
# joined by a veth pair, so that a broadcast crosses a real link and never
# leaves the machine. Names are unique per test run, and everything this
# file starts or creates is removed on exit, failed or not.
#
#   pair_setup                 creates $HOST_NS (198.18.0.1/16 on zhost) and
#                              $SIM_NS (198.18.0.2/16 on zsim)
#   pair_add_second_link       joins them again: 198.19.0.1/16 on zhost2,
#                              198.19.0.2/16 on zsim2
#   pair_add_addresses B N     adds N consecutive addresses from B to zsim
#   pair_start_simulator N B ARGS...   runs zrcomm simulate in $SIM_NS in the
#                              background, its --json device list in $SIM_LIST,
#                              and waits until it is listening
#   in_host CMD...             runs a command in $HOST_NS
#   fail MESSAGE               reports and exits 1

set -euo pipefail

WORK_DIR=$(mktemp -d)
HOST_NS=""
SIM_NS=""
SIM_PID=""
SIM_LIST="$WORK_DIR/simulated.json"
SIM_LOG="$WORK_DIR/simulate.log"

pair_cleanup() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
  fi
  [ -n "$HOST_NS" ] && ip netns del "$HOST_NS" 2>/dev/null
  [ -n "$SIM_NS" ] && ip netns del "$SIM_NS" 2>/dev/null
  rm -rf "$WORK_DIR"
}
trap pair_cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$SIM_LOG" ]; then
    echo "--- simulator log (last lines)" >&2
    tail -n 20 "$SIM_LOG" >&2
  fi
  exit 1
}

pair_setup() {
  local tag="zrt$$r$RANDOM"
  HOST_NS="${tag}h"
  SIM_NS="${tag}s"
  ip netns add "$HOST_NS"
  ip netns add "$SIM_NS"
  # Both ends are created inside the namespaces, never in the machine's own.
  ip -n "$HOST_NS" link add zhost type veth peer name zsim netns "$SIM_NS"
  ip -n "$HOST_NS" link set lo up
  ip -n "$HOST_NS" addr add 198.18.0.1/16 dev zhost
  ip -n "$HOST_NS" link set zhost up
  ip -n "$SIM_NS" link set lo up
  ip -n "$SIM_NS" addr add 198.18.0.2/16 dev zsim
  ip -n "$SIM_NS" link set zsim up
}

pair_add_second_link() {
  ip -n "$HOST_NS" link add zhost2 type veth peer name zsim2 netns "$SIM_NS"
  ip -n "$HOST_NS" addr add 198.19.0.1/16 dev zhost2
  ip -n "$HOST_NS" link set zhost2 up
  ip -n "$SIM_NS" addr add 198.19.0.2/16 dev zsim2
  ip -n "$SIM_NS" link set zsim2 up
}

# Dotted address B plus N.
address_plus() {
  local IFS=.
  # shellcheck disable=SC2206
  local parts=($1)
  local value=$(((parts[0] << 24) + (parts[1] << 16) + (parts[2] << 8) + parts[3] + $2))
  echo "$((value >> 24 & 255)).$((value >> 16 & 255)).$((value >> 8 & 255)).$((value & 255))"
}

pair_add_addresses() {
  local base=$1 count=$2 i
  for ((i = 0; i < count; i++)); do
    echo "addr add $(address_plus "$base" "$i")/16 dev zsim"
  done | ip -n "$SIM_NS" -batch -
}

in_host() { ip netns exec "$HOST_NS" "$@"; }

pair_start_simulator() {
  local count=$1 base=$2
  shift 2
  ip netns exec "$SIM_NS" "$ZRCOMM" simulate --devices "$count" --base "$base" --json "$@" \
    >"$SIM_LIST" 2>"$SIM_LOG" &
  SIM_PID=$!
  # The device list is printed once the port is bound; wait for all of it.
  local tries=0
  while [ "$(wc -l <"$SIM_LIST")" -lt "$count" ]; do
    kill -0 "$SIM_PID" 2>/dev/null || fail "the simulator stopped early"
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "the simulator did not start within 10 s"
    sleep 0.05
  done
}

# "address field14" for each JSON line of discover --json or simulate --json.
address_and_identity() {
  sed -E 's/.*"address":"([0-9.]+)".*"field14":"([0-9a-f]+)".*/\1 \2/' "$1" | sort
}
