#!/usr/bin/env bash
# End to end over a veth link between two private namespaces: discover
# finds exactly the simulated devices, --to finds one, and network settings
# sent with zrcomm send change what the next discovery reports.
ZRCOMM=$1
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.1 8
pair_start_simulator 8 198.18.1.1 --json --spread 50

found="$WORK_DIR/found.json"

# Every device once, with its address and identity, reached on zhost.
in_host "$ZRCOMM" discover --json --timeout 1.5 >"$found"
[ "$(address_and_identity "$found")" = "$(address_and_identity "$SIM_LIST")" ] ||
  fail "discovery found $(wc -l <"$found") devices, not the 8 simulated: $(cat "$found")"
[ "$(grep -c '"interface":"zhost"' "$found")" -eq 8 ] ||
  fail "not every device was reached on zhost"
grep -q '"addresses":\[{"address":"[0-9.]*","interface":"zhost"}\]' "$found" ||
  fail "a device is listed with more than one address"

# The table lists the same devices, one line each below the heading.
in_host "$ZRCOMM" discover --timeout 1 >"$WORK_DIR/table.txt"
head -n 1 "$WORK_DIR/table.txt" | grep -q '^address  *interface  *identity ' ||
  fail "unexpected table heading: $(head -n 1 "$WORK_DIR/table.txt")"
[ "$(grep -c '^198\.18\.1\.[1-8]  *zhost ' "$WORK_DIR/table.txt")" -eq 8 ] ||
  fail "the table does not list the 8 devices: $(cat "$WORK_DIR/table.txt")"

# --to asks one device.
in_host "$ZRCOMM" discover --json --timeout 1 --to 198.18.1.3 >"$found"
[ "$(address_and_identity "$found")" = "$(grep '"198.18.1.3"' "$SIM_LIST" |
  sed -E 's/.*"address":"([0-9.]+)".*"field14":"([0-9a-f:]+)".*/\1 \2/' | tr -d :)" ] ||
  fail "--to 198.18.1.3 found: $(cat "$found")"

# --to again: each address asked, and only those.
in_host "$ZRCOMM" discover --json --timeout 1 --to 198.18.1.2 --to 198.18.1.4 >"$found"
[ "$(address_and_identity "$found")" = "$(grep -E '"198.18.1.[24]"' "$SIM_LIST" |
  sed -E 's/.*"address":"([0-9.]+)".*"field14":"([0-9a-f:]+)".*/\1 \2/' | tr -d : | sort)" ] ||
  fail "--to 198.18.1.2 --to 198.18.1.4 found: $(cat "$found")"

# A directed broadcast to the link's subnet reaches every device.
in_host "$ZRCOMM" discover --json --timeout 1 --broadcast-address 198.18.255.255 >"$found"
[ "$(address_and_identity "$found")" = "$(address_and_identity "$SIM_LIST")" ] ||
  fail "--broadcast-address 198.18.255.255 found: $(cat "$found")"
grep -q "information request from 198.18.0.1:19998 to 198.18.255.255 on zsim" "$SIM_LOG" ||
  fail "the directed broadcast did not arrive as one"

# --expect: too few devices is exit status 1, enough is 0.
status=0
in_host "$ZRCOMM" discover --timeout 0.5 --expect 9 >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "--expect 9 with 8 devices exited $status"
in_host "$ZRCOMM" discover --timeout 1 --expect 8 >/dev/null || fail "--expect 8 failed"

# A type-1 setting sent to device 5 and a type-14 setting broadcast for
# device 6, each addressed by the device's identity.
identity_of() { grep "\"$1\"" "$SIM_LIST" | sed -E 's/.*"field14":"([0-9a-f:]+)".*/\1/'; }
id5=$(identity_of 198.18.1.5)
id6=$(identity_of 198.18.1.6)
in_host "$ZRCOMM" send --to 198.18.1.5 --set type=1 --set "field04=$id5" --send-unread --force \
  --set field11=renamed-five --set field07=198.18.9.5 >/dev/null || fail "send --to failed"
echo "{\"type\": 14, \"field04\": \"$id6\", \"field11\": \"renamed-six\", \"field13\": \"six\"}" |
  in_host "$ZRCOMM" send --json - --send-unread >/dev/null || fail "broadcast send failed"
# A setting for an identity that no device has is an error, and changes nothing.
status=0
in_host "$ZRCOMM" send --timeout 0.5 --set type=1 --set field04=0a0b0c0d0e0f --set field11=nobody \
  >/dev/null 2>"$WORK_DIR/nobody.err" || status=$?
[ "$status" -eq 1 ] || fail "a setting for an unknown identity exited $status"
grep -q "no device with the identity 0a:0b:0c:0d:0e:0f" "$WORK_DIR/nobody.err" ||
  fail "no clear error for an unknown identity: $(cat "$WORK_DIR/nobody.err")"

in_host "$ZRCOMM" discover --json --timeout 1.5 >"$found"
line5=$(grep '"address":"198.18.1.5"' "$found") || fail "device 5 is gone"
line6=$(grep '"address":"198.18.1.6"' "$found") || fail "device 6 is gone"
echo "$line5" | grep -q '"field11":"renamed-five"' || fail "device 5 kept its name: $line5"
echo "$line5" | grep -q '"field07":"198.18.9.5"' || fail "device 5 kept field07: $line5"
echo "$line6" | grep -q '"field11":"renamed-six","field12":"[0-9a-f:]*","field13":"six"' ||
  fail "device 6 not renamed: $line6"
[ "$(grep -c '"field11":"sim-000[1-8]"' "$found")" -eq 6 ] ||
  fail "a device that no setting addressed changed: $(cat "$found")"
grep -q '"field11":"nobody"' "$found" && fail "a setting for an unknown identity was applied"
[ "$(address_and_identity "$found")" = "$(address_and_identity "$SIM_LIST")" ] ||
  fail "the identities changed"

# --pcap keeps every datagram sent and received.
in_host "$ZRCOMM" discover --timeout 1 --retries 0 --pcap "$WORK_DIR/scan.pcap" >/dev/null
if command -v tshark >/dev/null; then
  packets=$(tshark -r "$WORK_DIR/scan.pcap" 2>/dev/null | wc -l)
  [ "$packets" -eq 9 ] || fail "the capture holds $packets packets, not 1 request and 8 replies"
  tshark -r "$WORK_DIR/scan.pcap" -Y 'ip.src == 198.18.0.1 && udp.dstport == 19999' \
    2>/dev/null | grep -q . || fail "the capture lacks the request from 198.18.0.1"
else
  [ -s "$WORK_DIR/scan.pcap" ] || fail "no capture written"
fi
echo PASS
