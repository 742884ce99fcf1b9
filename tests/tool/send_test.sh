#!/usr/bin/env bash
# zrcomm send over a veth link between two private namespaces: the README's
# network setting changes only the members it names and is confirmed; an
# identity that does not answer is an error and nothing is sent; --raw sends
# the request exactly as given, every member not named as zero.
ZRCOMM=$1
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.1 8
pair_start_simulator 8 198.18.1.1 --json --spread 50

identity_of() { grep "\"$1\"" "$SIM_LIST" | sed -E 's/.*"field14":"([0-9a-f:]+)".*/\1/'; }
# The record of the device at an address in a discover --json list.
record_at() { grep "\"address\":\"$2\"" "$1" | sed -E 's/.*"record":(\{.*\})\}$/\1/'; }
# A record without the named members, to compare the rest.
without() {
  local record=$1 member
  shift
  for member in "$@"; do record=$(echo "$record" | sed -E "s/,\"$member\":(\"[^\"]*\"|[0-9-]+)//"); done
  echo "$record"
}

before="$WORK_DIR/before.json"
after="$WORK_DIR/after.json"
in_host "$ZRCOMM" discover --json --timeout 1 --expect 8 >"$before" || fail "discovery before failed"

# The README's example, for device 8.
id8=$(identity_of 198.18.1.8)
in_host "$ZRCOMM" send --to 198.18.1.8 --set type=1 --set "field04=$id8" --set field11=lab-8 \
  --set field07=198.18.9.8 --send-unread --force >"$WORK_DIR/send.out" 2>"$WORK_DIR/send.err" ||
  fail "send exited $?: $(cat "$WORK_DIR/send.out" "$WORK_DIR/send.err")"
grep -q "^confirmed: device $id8 at 198\.18\.1\.8 on zhost took field11=lab-8, field07=198\.18\.9\.8 " \
  "$WORK_DIR/send.out" || fail "send did not report the confirmation: $(cat "$WORK_DIR/send.out")"
grep -q "network setting (type 1) .* for $id8: device 198.18.1.8 changed field07, field11$" \
  "$SIM_LOG" || fail "the device did not change exactly field07 and field11"

in_host "$ZRCOMM" discover --json --timeout 1 --expect 8 >"$after" || fail "discovery after failed"
old8=$(record_at "$before" 198.18.1.8)
new8=$(record_at "$after" 198.18.1.8)
echo "$new8" | grep -q '"field07":"198.18.9.8".*"field11":"lab-8"' || fail "device 8 did not take the setting: $new8"
for member in field08 field09 field10 field12 field13 field06 field15 field31; do
  echo "$old8" | grep -q "\"$member\":" || fail "$member is missing from the record: $old8"
done
[ "$(without "$old8" field07 field11)" = "$(without "$new8" field07 field11)" ] ||
  fail "members that the setting did not name changed: before $old8, after $new8"
[ "$(grep -v '"198.18.1.8"' "$before" | sort)" = "$(grep -v '"198.18.1.8"' "$after" | sort)" ] ||
  fail "a device that the setting did not address changed"

# An identity that does not answer: an error, and no setting goes out.
status=0
in_host "$ZRCOMM" send --timeout 0.5 --set type=14 --set field04=0a0b0c0d0e0f --set field11=nobody \
  >/dev/null 2>"$WORK_DIR/nobody.err" || status=$?
[ "$status" -eq 1 ] || fail "a setting for an unknown identity exited $status"
grep -q "no device with the identity 0a:0b:0c:0d:0e:0f answered" "$WORK_DIR/nobody.err" ||
  fail "no clear error: $(cat "$WORK_DIR/nobody.err")"
grep -q "network setting (type 14)" "$SIM_LOG" && fail "a setting went out for an unknown identity"

# --raw: exactly the members given, so the device's other settings become zero.
id7=$(identity_of 198.18.1.7)
in_host "$ZRCOMM" send --raw --to 198.18.1.7 --set type=1 --set "field04=$id7" --set field11=raw-7 \
  >"$WORK_DIR/raw.out" || fail "send --raw failed"
grep -q '^sent a type-1 request of [0-9]* bytes to 198.18.1.7:19999$' "$WORK_DIR/raw.out" ||
  fail "send --raw printed: $(cat "$WORK_DIR/raw.out")"
in_host "$ZRCOMM" discover --json --timeout 1 --to 198.18.1.7 >"$after" || fail "discovery failed"
new7=$(record_at "$after" 198.18.1.7)
echo "$new7" | grep -q '"field07":"0.0.0.0","field08":"0.0.0.0".*"field11":"raw-7","field12":"00:00:00:00:00:00","field13":""' ||
  fail "send --raw did not send exactly the given members: $new7"

# The datagram of --raw is the one encode makes of the same members.
in_host "$ZRCOMM" listen --port 19999 --count 1 --duration 10 --pcap "$WORK_DIR/raw.pcap" \
  >/dev/null 2>"$WORK_DIR/listen.err" &
listener=$!
tries=0
until grep -q "listening on UDP port 19999" "$WORK_DIR/listen.err"; do
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || fail "listen did not start"
  sleep 0.05
done
raw_request=(--set type=1 --set "field04=$id7" --set field11=raw-7)
in_host "$ZRCOMM" send --raw --to 198.18.0.1 "${raw_request[@]}" >/dev/null || fail "send --raw failed"
wait "$listener" || fail "listen failed: $(cat "$WORK_DIR/listen.err")"
expected=$("$ZRCOMM" encode "${raw_request[@]}")
if command -v tshark >/dev/null; then
  sent=$(tshark -r "$WORK_DIR/raw.pcap" -T fields -e udp.payload 2>/dev/null)
  [ "$sent" = "$expected" ] || fail "send --raw sent $sent, not $expected"
fi
# A device in another subnet, as an installer finds one: the host narrowed
# to 198.18.0.1/24, so that no route leads to 198.18.1.x. By role, without a
# type or the addressee: at --to, the address discover showed, and by --id.
ip -n "$HOST_NS" addr del 198.18.0.1/16 dev zhost
ip -n "$HOST_NS" addr add 198.18.0.1/24 dev zhost
[ -z "$(ip -n "$HOST_NS" route get 198.18.1.6 2>/dev/null)" ] || fail "the host has a route to 198.18.1.6"
id6=$(identity_of 198.18.1.6)
in_host "$ZRCOMM" send --no-log --to 198.18.1.6 --set name=far-6 --set netmask=255.255.0.0 \
  --send-unread >"$WORK_DIR/far.out" 2>"$WORK_DIR/far.err" ||
  fail "send --to a device in another subnet exited $?: $(cat "$WORK_DIR/far.out" "$WORK_DIR/far.err")"
grep -q "^confirmed: device $id6 at 198\.18\.1\.6 on zhost took field11=far-6, field08=255\.255\.0\.0 (1 attempt)$" \
  "$WORK_DIR/far.out" || fail "send --to did not confirm: $(cat "$WORK_DIR/far.out")"
grep -q "^  sent but not confirmable (the device does not report it): field38=0$" "$WORK_DIR/far.out" ||
  fail "send does not list what it could not confirm: $(cat "$WORK_DIR/far.out")"
in_host "$ZRCOMM" send --no-log --id "$id6" --set name=far-6b --send-unread >"$WORK_DIR/far.out" ||
  fail "send --id a device in another subnet failed: $(cat "$WORK_DIR/far.out")"
grep -q "^confirmed: device $id6 at 198\.18\.1\.6 on zhost took field11=far-6b" "$WORK_DIR/far.out" ||
  fail "send --id did not confirm: $(cat "$WORK_DIR/far.out")"

# Refused before anything is sent: each case names what is wrong.
mark=$(wc -l <"$SIM_LOG")
refused() {
  local why=$1 status=0
  shift
  in_host "$ZRCOMM" send --no-log --timeout 1 --id "$id6" "$@" >/dev/null 2>"$WORK_DIR/refused.err" || status=$?
  [ "$status" -eq 1 ] || fail "send $* exited $status"
  grep -qF "$why" "$WORK_DIR/refused.err" || fail "send $* said: $(cat "$WORK_DIR/refused.err")"
}
refused "field08 (netmask) 255.0.255.0 is not a netmask" --set netmask=255.0.255.0 --send-unread
refused "field07 (address) 0.0.0.0 is 0.0.0.0" --set address=0.0.0.0 --send-unread
refused "field11 (name) holds a control character at byte 4" --set name=hex:6c61620a --send-unread
refused "is outside the subnet 198.18.0.0/24 of zhost" --set address=198.18.1.60 --send-unread
refused "is already used by the device $(identity_of 198.18.1.5)" --set address=198.18.1.5 \
  --set gateway=198.18.1.1 --send-unread
refused "field38 is sent by a type-1 setting but not carried by the device's information" --set name=x
status=0
in_host "$ZRCOMM" send --no-log --id 02:5a:c6:12:01:0 --set name=x >/dev/null 2>"$WORK_DIR/id.err" || status=$?
[ "$status" -eq 2 ] && grep -q "1 digit in byte 6" "$WORK_DIR/id.err" ||
  fail "a short identity exited $status: $(cat "$WORK_DIR/id.err")"
log_since() { tail -n "+$(($1 + 1))" "$SIM_LOG"; }
log_since "$mark" | grep -q "network setting" && fail "a refused setting went out: $(log_since "$mark")"
echo PASS
