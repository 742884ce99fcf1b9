#!/usr/bin/env bash
# Address conflicts over a veth link between two private namespaces: two
# devices configured with one address, and a device configured outside the
# host's subnet on the link, are marked in discover's table and JSON,
# counted in its summary, and said in watch's JSON events; once the
# conflict is mended, watch says so.
ZRCOMM=$1
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.1 4
pair_start_simulator 4 198.18.1.1 --json --spread 20

# set IDENTITY ADDRESS: the device's configured address, sent as given (the
# setting check warns about both addresses: forced).
set_address() {
  in_host "$ZRCOMM" send --no-log --send-unread --force --to "198.18.1.$1" --set type=1 \
    --set "field04=02:5a:c6:12:01:0$1" --set "field07=$2" >/dev/null ||
    fail "the address of device $1 could not be set"
}
set_address 1 198.18.1.2   # device 2 answers from, and is configured with, 198.18.1.2
set_address 3 198.20.0.3   # the host is 198.18.0.1/16 on zhost

json="$WORK_DIR/discover.json"
in_host "$ZRCOMM" discover --json --timeout 1 --expect 4 >"$json" 2>"$WORK_DIR/discover.err" ||
  fail "discover failed: $(cat "$WORK_DIR/discover.err")"
line_of() { grep "\"field14\":\"02:5a:c6:12:01:0$1\"" "$json"; }
# Whichever of the two answered second names the first; together, both.
pair="$(line_of 1)$(line_of 2)"
echo "$pair" | grep -q '"conflicts":\[{"kind":"shared-address","address":"198.18.1.2","with":\["02:5a:c6:12:01:0[12]"\]}\]' ||
  fail "the shared address is not in the JSON: $pair"
line_of 3 | grep -q '"conflicts":\[{"kind":"outside-subnet","address":"198.20.0.3","interface":"zhost","subnet":"198.18.0.1/16"}\]' ||
  fail "the address outside the subnet is not in the JSON: $(line_of 3)"
line_of 4 | grep -q conflicts && fail "device 4 has no conflict: $(line_of 4)"
grep -qx 'zrcomm discover: 2 devices share an address with another device (marked !): 198.18.1.2' \
  "$WORK_DIR/discover.err" || fail "the summary does not count the shared address: $(cat "$WORK_DIR/discover.err")"
grep -qx 'zrcomm discover: 1 device has an address outside the subnet of the link it answered on (marked !): 02:5a:c6:12:01:03 at 198.20.0.3 on zhost (198.18.0.1/16)' \
  "$WORK_DIR/discover.err" || fail "the summary does not count the outside address: $(cat "$WORK_DIR/discover.err")"

in_host "$ZRCOMM" discover --timeout 1 --expect 4 >"$WORK_DIR/table.txt" 2>/dev/null || fail "discover failed"
grep -q '^198\.18\.1\.3\*! ' "$WORK_DIR/table.txt" || fail "the table does not mark device 3: $(cat "$WORK_DIR/table.txt")"
grep -q '^198\.18\.1\.4  ' "$WORK_DIR/table.txt" || fail "the table marks device 4: $(cat "$WORK_DIR/table.txt")"

# watch: by the end of the first round both devices of the pair are marked
# (appeared with the conflict, or changed to it); mended, it changes back.
events="$WORK_DIR/events.json"
in_host "$ZRCOMM" watch --json --interval 0.3 --timeout 0.25 --rounds 2 >"$events" || fail "watch failed"
for n in 1 2; do
  grep "\"identity\":\"02:5a:c6:12:01:0$n\"" "$events" |
    grep -q '"kind":"shared-address","address":"198.18.1.2"' ||
    fail "watch does not mark device $n: $(cat "$events")"
done
grep '"identity":"02:5a:c6:12:01:03"' "$events" | grep -q '"kind":"outside-subnet"' ||
  fail "watch does not mark device 3: $(cat "$events")"
grep -q '"time":"20[0-9][0-9]-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\.[0-9]\{3\}Z","event":"appeared"' "$events" ||
  fail "watch's times are not UTC ISO 8601: $(head -1 "$events")"

in_host "$ZRCOMM" watch --json --interval 0.5 --timeout 0.3 --rounds 3 >"$events" &
watcher=$!
sleep 0.6
# watch holds the reply port: the setting goes as given, no answer awaited.
in_host "$ZRCOMM" send --raw --to 198.18.1.1 --set type=1 --set field04=02:5a:c6:12:01:01 \
  --set field07=198.18.1.1 --set field08=255.255.255.0 >/dev/null || fail "send --raw failed"
wait "$watcher" || fail "watch failed"
grep '"event":"changed","identity":"02:5a:c6:12:01:02"' "$events" |
  grep -q '"conflicts":{"from":\[{"kind":"shared-address".*"to":\[\]}' ||
  fail "watch does not say that device 2's conflict ended: $(cat "$events")"
echo PASS
