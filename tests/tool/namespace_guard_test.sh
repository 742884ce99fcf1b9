#!/usr/bin/env bash
# Every test entry point that sends, broadcasts or binds a device port in
# the namespace it is started in refuses, with exit status 2 and advice on
# how to run it, anywhere but in the namespace its harness made, and sends
# nothing. Checked where interfaces alone would pass it: a namespace that
# looks like a container's (eth0, a veth, with an address and a default
# route to a peer namespace), with no marker, and with the marker of
# another namespace. A listener on the peer's end of the link counts every
# IPv4 and ARP frame that comes over it; a datagram sent on purpose at the
# end shows that it counts.
#   namespace_guard_test.sh PYTHON ENTRY...   each ENTRY a command line
set -euo pipefail
PYTHON=$1
shift
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

name="zr-guard-$$-$RANDOM"
work=$(mktemp -d)
box="" peer="" listener=""
cleanup() {
  [ -z "$listener" ] || kill "$listener" 2>/dev/null || true
  wait 2>/dev/null || true
  [ -z "$box" ] || ip netns del "$box" 2>/dev/null || true
  [ -z "$peer" ] || ip netns del "$peer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$name-box" && box="$name-box"
ip netns add "$name-peer" && peer="$name-peer"
ip -n "$box" link add eth0 type veth peer name peer0 netns "$peer"
for ns in "$box" "$peer"; do
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  ip -n "$ns" link set lo up
done
ip -n "$box" addr add 198.18.240.1/24 dev eth0
ip -n "$peer" addr add 198.18.240.2/24 dev peer0
ip -n "$box" link set eth0 up
ip -n "$peer" link set peer0 up
ip -n "$box" route add default via 198.18.240.2 dev eth0

# The peer counts frames on its end of the link until told to stop, then
# writes the count.
ip netns exec "$peer" "$PYTHON" - "$work/count" "$work/ready" <<'PY' &
import signal, socket, struct, sys
count = 0
def stop(*_):
    open(sys.argv[1], "w").write(str(count))
    sys.exit(0)
signal.signal(signal.SIGTERM, stop)
raw = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(3))
raw.bind(("peer0", 0))
open(sys.argv[2], "w").close()
while True:
    frame, (_, _, kind, *_) = raw.recvfrom(65535)
    ethertype = struct.unpack("!H", frame[12:14])[0]
    if kind != socket.PACKET_OUTGOING and ethertype in (0x0800, 0x0806):
        count += 1
PY
listener=$!
for _ in $(seq 100); do [ -e "$work/ready" ] && break; sleep 0.05; done
[ -e "$work/ready" ] || fail "the peer's listener did not start"

other=$(ip netns exec "$peer" readlink /proc/self/ns/net)
out="$work/out"
for marker in "" "$other"; do
  for entry in "$@"; do
    status=0
    ip netns exec "$box" env -u ZRTEST_NETNS ${marker:+ZRTEST_NETNS="$marker"} \
      bash -c "$entry" >"$out" 2>&1 || status=$?
    [ "$status" -eq 2 ] || fail "'$entry' (marker '${marker}') exited $status, not 2: $(cat "$out")"
    grep -q "private network namespace" "$out" || fail "'$entry' gave no advice: $(cat "$out")"
    grep -q "netns_run.sh\|netns_links_run.sh" "$out" ||
      fail "'$entry' did not say how to run it: $(cat "$out")"
  done
done

# One broadcast on purpose, the way a test would send one.
ip netns exec "$box" "$PYTHON" -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
s.sendto(b"guard", ("255.255.255.255", 19999))'
sleep 0.3
kill "$listener"
wait "$listener" 2>/dev/null || true
listener=""
count=$(cat "$work/count" 2>/dev/null || echo "?")
[ "$count" = 1 ] || fail "the peer saw $count frames, not only the one sent on purpose"
echo "PASS: $# entry points refused twice each and sent nothing"
