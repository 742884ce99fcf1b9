#!/usr/bin/env bash
# zrcomm simulate against a hostile peer over a veth link between two
# private namespaces: malformed, oversized and channel-padded datagrams and
# spoofed network settings get no reply and change nothing, a bounded flood
# leaves the simulator running with its memory bounded, and the valid
# requests after it are answered and applied. A device name carrying a
# bidirectional override reaches neither the table nor the JSON raw.
#   hostile_simulate_test.sh ZRCOMM PYTHON
ZRCOMM=$1
PYTHON=$2
SENDER="$(dirname "$0")/hostile_sender.py"
source "$(dirname "$0")/../../scripts/netns_pair.sh"

# The simulator's peak resident memory may grow by this much during the
# flood, which carries some 280 MB (half its datagrams padded to 32767
# bytes): generous, so that the sanitizer build passes too, but a simulator
# that kept a fraction of what it was sent would not.
RSS_GROWTH_BOUND_KB=$((64 * 1024))
FLOOD_COUNT=15000
FLOOD_SECONDS=20
# Under AddressSanitizer, freed memory waits in a quarantine of up to 256
# MB, which would count as the simulator's own; a small one keeps the bound
# about what the simulator holds. Without the sanitizer this does nothing.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=8"

pair_setup
pair_add_addresses 198.18.1.1 4
pair_start_simulator 4 198.18.1.1 --json --spread 20

sender() { in_host "$PYTHON" "$SENDER" "$@"; }
identity_of() { grep "\"$1\"" "$SIM_LIST" | sed -E 's/.*"field14":"([0-9a-f:]+)".*/\1/'; }
log_since() { tail -n "+$(($1 + 1))" "$SIM_LOG"; }
replies="$WORK_DIR/replies.json"
listener=""
start_listener() {
  # Started directly, not through a function, so that $! is the listener.
  ip netns exec "$HOST_NS" "$ZRCOMM" listen --json --duration 60 >"$replies" \
    2>"$WORK_DIR/listen.err" &
  listener=$!
  local tries=0
  until grep -q "listening on UDP port" "$WORK_DIR/listen.err"; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "listen did not start: $(cat "$WORK_DIR/listen.err")"
    sleep 0.05
  done
}
stop_listener() {
  sleep 0.5  # every reply is due within the 20 ms spread
  kill "$listener" 2>/dev/null || true
  wait "$listener" 2>/dev/null || true
}
# Waits until the simulator has logged N lines more than at mark.
wait_log() {
  local tries=0
  until [ "$(log_since "$1" | wc -l)" -ge "$2" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 400 ] || fail "the simulator logged $(log_since "$1" | wc -l) of $2 lines"
    sleep 0.05
  done
}

id1=$(identity_of 198.18.1.1)
id2=$(identity_of 198.18.1.2)
id3=$(identity_of 198.18.1.3)
information=$("$ZRCOMM" encode --set type=6)
evil=$(printf 'evil\342\200\256gnp.exe')

start_listener

# One of each malformed kind: each refused with a reason, none answered.
mark=$(wc -l <"$SIM_LOG")
kinds=$(sender malformed 198.18.255.255 "$information")
[ "$kinds" -ge 9 ] || fail "the sender sent $kinds malformed datagrams"
wait_log "$mark" "$kinds"
[ "$(log_since "$mark" | grep -c 'refused a datagram from 198.18.0.1:')" -eq "$kinds" ] ||
  fail "not every malformed datagram was refused: $(log_since "$mark")"
log_since "$mark" | grep -q 'refused .*channel' ||
  fail "the channel-padded request was not refused for its channel fields: $(log_since "$mark")"
log_since "$mark" | grep -q 'refused .*32768' ||
  fail "the oversized datagram was not refused for its length: $(log_since "$mark")"

# Spoofed network settings: one that names no device, and ones that name a
# device but are sent to another device's address. None is applied.
mark=$(wc -l <"$SIM_LOG")
for request in \
  "198.18.255.255 --set type=1 --set field04=0a0b0c0d0e0f --set field11=nobody" \
  "198.18.1.2 --set type=1 --set field04=$id1 --set field11=spoofed" \
  "198.18.1.1 --set type=14 --set field04=$id2 --set field11=spoofed"; do
  read -r -a words <<<"$request"
  sender send "${words[0]}" "$("$ZRCOMM" encode "${words[@]:1}")" >/dev/null
done
wait_log "$mark" 3
[ "$(log_since "$mark" | grep -c 'no device reached has that identity')" -eq 3 ] ||
  fail "a spoofed setting was not turned away: $(log_since "$mark")"

# A bounded flood of every malformed kind, padded ones of 32767 bytes among
# them; the simulator keeps running and its memory stays bounded.
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$SIM_PID/status"; }
before=$(peak_kb)
mark=$(wc -l <"$SIM_LOG")
sent=$(sender flood 198.18.255.255 "$information" "$FLOOD_COUNT" "$FLOOD_SECONDS")
[ "$sent" -gt 0 ] || fail "the flood sent nothing"
sleep 0.5
kill -0 "$SIM_PID" 2>/dev/null || fail "the simulator ended during the flood"
refused=$(log_since "$mark" | grep -c 'refused a datagram')
[ "$refused" -gt $((sent / 20)) ] || fail "the simulator saw $refused of the $sent datagrams"
peak=$(peak_kb)
[ -n "$peak" ] && [ "$((peak - before))" -lt "$RSS_GROWTH_BOUND_KB" ] ||
  fail "the simulator's peak memory grew from $before to $peak kB in a flood of $sent"

# The valid requests after it: an information request answered by every
# device (the only replies of the whole run), and a setting that zrcomm
# send makes for the device it names, applied.
sender send 198.18.255.255 "$information" >/dev/null
stop_listener
[ "$(grep -c '"accepted":true' "$replies")" -eq 4 ] ||
  fail "the listener saw $(wc -l <"$replies") replies, not the 4 to the one valid request: $(cat "$replies")"
[ "$(grep -c '"accepted":true,"result":1,"record":{"type":6' "$replies")" -eq 4 ] ||
  fail "a reply is not an information record: $(cat "$replies")"
[ "$(wc -l <"$replies")" -eq 4 ] || fail "replies beyond the 4 expected: $(cat "$replies")"
mark=$(wc -l <"$SIM_LOG")
in_host "$ZRCOMM" send --to 198.18.1.3 --set type=1 --set "field04=$id3" --send-unread \
  --set "field11=hex:$(printf '%s' "$evil" | od -An -tx1 | tr -d ' \n')" >"$WORK_DIR/sent.txt" ||
  fail "send failed: $(cat "$WORK_DIR/sent.txt")"
log_since "$mark" | grep -q 'device 198.18.1.3 changed field11$' ||
  fail "the valid setting was not applied: $(log_since "$mark")"
grep -qF 'field11=evil\u202egnp.exe' "$WORK_DIR/sent.txt" ||
  fail "send does not show the name escaped: $(cat "$WORK_DIR/sent.txt")"
if grep -qF "$evil" "$WORK_DIR/sent.txt"; then fail "the raw override reached send's output"; fi
[ "$(grep -c ' changed ' "$SIM_LOG")" -eq 1 ] || fail "a setting other than the valid one was applied"

# The name reaches the terminal and the JSON escaped, never raw (in a
# table with room for it whole: the default one cuts names at 15 columns).
in_host "$ZRCOMM" discover --timeout 1 --columns address,name >"$WORK_DIR/table.txt" ||
  fail "discover failed"
in_host "$ZRCOMM" discover --json --timeout 1 >"$WORK_DIR/found.json" || fail "discover failed"
for output in "$WORK_DIR/table.txt" "$WORK_DIR/found.json"; do
  [ "$(grep -c '198\.18\.1\.' "$output")" -eq 4 ] || fail "not every device listed: $(cat "$output")"
  grep -qF 'evil\u202egnp.exe' "$output" || fail "the name is not shown escaped: $(cat "$output")"
  if grep -qF "$evil" "$output"; then fail "the raw override reached $(basename "$output")"; fi
done
grep -q '"field11":"spoofed"\|"field11":"nobody"' "$WORK_DIR/found.json" &&
  fail "a spoofed setting shows in the discovery"
kill -0 "$SIM_PID" 2>/dev/null || fail "the simulator ended"
echo "PASS (flood of $sent, $refused refused; simulator peak $before kB before it, $peak after)"
