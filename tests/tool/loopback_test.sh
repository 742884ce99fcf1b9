#!/usr/bin/env bash
# Inside one private namespace that holds only loopback (run through
# netns_run.sh): listen shows accepted and refused datagrams with the
# library's reason, and simulated devices on 127.0.1.x are discovered on lo.
set -euo pipefail
source "$(dirname "$0")/../support/private_namespace.sh"
require_private_namespace
ZRCOMM=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Waits until FILE has at least N lines (or, with a pattern, a matching line).
wait_for() {
  local tries=0
  until { [ $# -eq 2 ] && [ "$(wc -l <"$1")" -ge "$2" ]; } ||
    { [ $# -eq 3 ] && grep -q "$3" "$1"; }; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "timed out waiting for $1"
    sleep 0.05
  done
}

# listen on the device port: one request that the library accepts, one
# whose type field is three bytes long and one longer than a datagram may be.
"$ZRCOMM" listen --port 19999 --count 3 --duration 20 --json >"$work/listen.json" \
  2>"$work/listen.err" &
listener=$!
pids+=("$listener")
wait_for "$work/listen.err" 1 "listening on UDP port 19999"
"$ZRCOMM" send --to 127.0.0.1 --set type=9 --set field29=77 >/dev/null
printf '\x01\x02\x01\x02KaRu\x01\x03\x00\x00\x09' >/dev/udp/127.0.0.1/19999
# One write of 33000 bytes is one datagram.
{ printf '\x01\x02\x01\x02KaRu'; head -c 32992 /dev/zero; } |
  dd bs=33000 count=1 iflag=fullblock status=none >/dev/udp/127.0.0.1/19999
wait "$listener" || fail "listen failed: $(cat "$work/listen.err")"
[ "$(wc -l <"$work/listen.json")" -eq 3 ] || fail "listen printed: $(cat "$work/listen.json")"
first=$(sed -n 1p "$work/listen.json")
second=$(sed -n 2p "$work/listen.json")
third=$(sed -n 3p "$work/listen.json")
echo "$first" | grep -q '"accepted":true,"result":1,"record":{"type":9,.*"field29":77' ||
  fail "the request was not shown decoded: $first"
echo "$second" | grep -q '"length":13,"accepted":false,"result":6,"reason":"kErrField (6): ' ||
  fail "the refusal was not shown: $second"
echo "$second" | grep -q 'Invalid payload len 3' || fail "the library's reason is missing: $second"
echo "$third" | grep -q '"length":33000,"accepted":false,.*"truncated":true,"reason":"[^"]*more than the 32768' ||
  fail "the oversized datagram was not shown as refused: $third"

# Simulated devices on loopback addresses, discovered on lo.
"$ZRCOMM" simulate --devices 3 --json --spread 20 >"$work/simulated.json" \
  2>"$work/simulate.err" &
pids+=($!)
wait_for "$work/simulated.json" 3
"$ZRCOMM" discover --interface lo --json --timeout 1 >"$work/found.json"
[ "$(grep -c '"interface":"lo"' "$work/found.json")" -eq 3 ] ||
  fail "discover on lo found: $(cat "$work/found.json")"
for address in 127.0.1.1 127.0.1.2 127.0.1.3; do
  grep -q "\"address\":\"$address\"" "$work/found.json" || fail "$address not found"
done
echo PASS
