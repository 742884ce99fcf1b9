# shellcheck shell=bash
# Sourced by the tool's end-to-end tests, the demo and the reply-burst
# benchmark: two private network namespaces joined by a veth pair, so that a
# broadcast crosses a real link and never leaves the machine. Both ends of
# the pair are created inside the namespaces, every address comes from
# 198.18.0.0/15, the names are unique per run, and everything this file
# starts or creates is removed on exit, failed or not. Needs root.
#
#   pair_setup [LENGTH]        creates $HOST_NS (198.18.0.1/LENGTH on zhost)
#                              and $SIM_NS (198.18.0.2/LENGTH on zsim); the
#                              prefix length is 16 unless given
#   pair_add_second_link       joins them again: 198.19.0.1/16 on zhost2,
#                              198.19.0.2/16 on zsim2 (with a /16 first link)
#   pair_add_addresses B N     adds N consecutive addresses from B to zsim
#   pair_add_local_range NET   makes every address of NET local to $SIM_NS,
#                              for more devices than are worth adding one by one
#   pair_host_default_route    gives $HOST_NS a default route over zhost, so
#                              that a broadcast from a socket bound to no
#                              interface leaves by the veth
#   pair_start_simulator N B ARGS...   runs $ZRCOMM simulate with N devices
#                              from B in $SIM_NS in the background (pinned to
#                              the CPUs $SIM_CPUS when set), its device list
#                              in $SIM_LIST and its log in $SIM_LOG, and waits
#                              until it is listening
#   pair_stop_simulator        stops it and waits for it to end
#   in_host CMD...             runs a command in $HOST_NS, with ZRTEST_NETNS
#                              naming that namespace for the tests' guard
#                              (tests/support/private_namespace.h)
#   fail MESSAGE               reports "$FAIL_LABEL: MESSAGE" (FAIL unless
#                              set) with the simulator's last log lines, and
#                              exits 1
#   address_and_identity FILE  "address field14" of each line of a discover
#                              --json or simulate --json list, sorted, the
#                              identity in plain hex (025ac6120101)
#
# A caller with more to undo on exit sets its own EXIT trap and calls
# pair_cleanup from it.

set -euo pipefail

WORK_DIR=$(mktemp -d)
HOST_NS=""
HOST_NS_ID=""
SIM_NS=""
SIM_PID=""
SIM_LIST="$WORK_DIR/simulated.json"
SIM_LOG="$WORK_DIR/simulate.log"
PAIR_PREFIX_LENGTH=16
# The commands that change devices record each change in the change log:
# a run's own, never the caller's.
export XDG_STATE_HOME="$WORK_DIR/state"

pair_stop_simulator() {
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=""
  fi
}

pair_cleanup() {
  pair_stop_simulator
  if [ -n "$HOST_NS" ]; then ip netns del "$HOST_NS" 2>/dev/null || true; fi
  if [ -n "$SIM_NS" ]; then ip netns del "$SIM_NS" 2>/dev/null || true; fi
  rm -rf "$WORK_DIR"
}
trap pair_cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "${FAIL_LABEL:-FAIL}: $*" >&2
  if [ -s "$SIM_LOG" ]; then
    echo "--- simulator log (last lines)" >&2
    tail -n 20 "$SIM_LOG" >&2
  fi
  exit 1
}

pair_setup() {
  PAIR_PREFIX_LENGTH=${1:-16}
  local name="zr-${0##*/}"
  name="${name%.sh}-$$-$RANDOM"
  # Each name is kept only once its namespace exists, so that the cleanup
  # never deletes a namespace of the same name that another run made.
  ip netns add "$name-host"
  HOST_NS="$name-host"
  HOST_NS_ID=$(ip netns exec "$HOST_NS" readlink /proc/self/ns/net)
  ip netns add "$name-sim"
  SIM_NS="$name-sim"
  ip -n "$HOST_NS" link add zhost type veth peer name zsim netns "$SIM_NS"
  ip -n "$HOST_NS" link set lo up
  ip -n "$HOST_NS" addr add "198.18.0.1/$PAIR_PREFIX_LENGTH" dev zhost
  ip -n "$HOST_NS" link set zhost up
  ip -n "$SIM_NS" link set lo up
  ip -n "$SIM_NS" addr add "198.18.0.2/$PAIR_PREFIX_LENGTH" dev zsim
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
    echo "addr add $(address_plus "$base" "$i")/$PAIR_PREFIX_LENGTH dev zsim"
  done | ip -n "$SIM_NS" -batch -
}

pair_add_local_range() { ip -n "$SIM_NS" route add local "$1" dev lo; }

pair_host_default_route() { ip -n "$HOST_NS" route add default dev zhost; }

in_host() { ip netns exec "$HOST_NS" env ZRTEST_NETNS="$HOST_NS_ID" "$@"; }

pair_start_simulator() {
  local count=$1 base=$2
  shift 2
  local pinned=()
  if [ -n "${SIM_CPUS:-}" ]; then pinned=(taskset -c "$SIM_CPUS"); fi
  # Made before the simulator starts, so that the wait below never looks
  # into a file that is not there yet.
  : >"$SIM_LOG"
  ip netns exec "$SIM_NS" "${pinned[@]}" "$ZRCOMM" simulate --devices "$count" --base "$base" \
    "$@" >"$SIM_LIST" 2>"$SIM_LOG" &
  SIM_PID=$!
  # The simulator logs this once its port is bound and its whole device
  # list is out.
  local tries=0
  until grep -q "answer on UDP port" "$SIM_LOG"; do
    kill -0 "$SIM_PID" 2>/dev/null || fail "the simulator stopped early"
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "the simulator did not start within 10 s"
    sleep 0.05
  done
}

address_and_identity() {
  sed -E 's/.*"address":"([0-9.]+)".*"field14":"([0-9a-f:]+)".*/\1 \2/' "$1" | tr -d : | sort
}
