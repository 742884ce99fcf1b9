#!/usr/bin/env bash
# The host program of examples/host_program.cpp, run as an integrator runs
# it: 25 simulated devices at 198.18.1.x that the host reaches over two
# links, in neither of the host's subnets (198.18.0.1/24 on zhost,
# 198.19.0.1/16 on zhost2), with no route to them. It lists every device once and renames the one it is given;
# the device confirms it, and a discovery afterwards shows the new name with
# every other member of every device as before.
#
#   host_program_test.sh HOST_PROGRAM ZRCOMM
PROGRAM=$1
ZRCOMM=$2
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_second_link
pair_add_addresses 198.18.1.1 25
ip -n "$HOST_NS" addr del 198.18.0.1/16 dev zhost
ip -n "$HOST_NS" addr add 198.18.0.1/24 dev zhost
[ -z "$(ip -n "$HOST_NS" route show default)" ] || fail "the host namespace has a default route"
[ -z "$(ip -n "$HOST_NS" route get 198.18.1.17 2>/dev/null)" ] || fail "the host has a route to the devices"
pair_start_simulator 25 198.18.1.1 --json --spread 50

# records FILE [IDENTITY NAME]: the record of each device of a discover
# --json list, one sorted line per identity; with IDENTITY, that device's
# field11 replaced by NAME.
records() {
  python3 -c '
import json, sys
changes = dict(zip(sys.argv[2::2], sys.argv[3::2]))
lines = []
for line in open(sys.argv[1]):
    record = json.loads(line)["record"]
    if record["field14"] in changes:
        record["field11"] = changes[record["field14"]]
    lines.append(json.dumps(record, sort_keys=True))
print("\n".join(sorted(lines)))
' "$@"
}
field11_of() {  # field11_of FILE IDENTITY
  python3 -c '
import json, sys
for line in open(sys.argv[1]):
    record = json.loads(line)["record"]
    if record["field14"] == sys.argv[2]:
        print(record["field11"])
' "$@"
}

before="$WORK_DIR/before.json"
in_host "$ZRCOMM" discover --json --timeout 1.5 >"$before"
[ "$(address_and_identity "$before")" = "$(address_and_identity "$SIM_LIST")" ] ||
  fail "discover before the change found: $(cat "$before")"

target=198.18.1.17
new_name="renamed-by-host-$$"
output="$WORK_DIR/host_program.out"
log_mark=$(wc -l <"$SIM_LOG")
status=0
in_host "$PROGRAM" "$new_name" "$target" >"$output" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "host_program exited $status: $(cat "$output")"

# It asked on both links, from its address on each.
asked=$(tail -n "+$((log_mark + 1))" "$SIM_LOG")
grep -q 'information request from 198\.18\.0\.1:19998 .* on zsim:' <<<"$asked" ||
  fail "host_program did not ask on the first link: $asked"
grep -q 'information request from 198\.19\.0\.1:19998 .* on zsim2:' <<<"$asked" ||
  fail "host_program did not ask on the second link: $asked"

# One line per device: address, identity, interface, name; all 25, once,
# each found on one of the two links.
listed=$(grep -E '^198\.18\.1\.[0-9]+ +([0-9a-f]{2}:){5}[0-9a-f]{2} +zhost2? +sim-[0-9]{4}$' \
  "$output" | awk '{ gsub(":", "", $2); print $1, $2 }' | sort)
[ "$listed" = "$(address_and_identity "$SIM_LIST")" ] ||
  fail "host_program did not list the 25 devices: $(cat "$output")"
grep -qx "25 devices" "$output" || fail "no device count of 25: $(cat "$output")"
grep -qx "confirmed: $new_name" "$output" || fail "the change was not confirmed: $(cat "$output")"

# The simulator applied exactly one setting, to the target, changing field11.
[ "$(grep -c 'network setting (type 1)' "$SIM_LOG")" -ge 1 ] || fail "no network setting arrived"
grep -q "device $target changed field11\$" "$SIM_LOG" || fail "the target was not renamed"
[ "$(grep -c ' changed ' "$SIM_LOG")" -eq 1 ] || fail "more than one change was applied"

after="$WORK_DIR/after.json"
in_host "$ZRCOMM" discover --json --timeout 1.5 >"$after"
identity=$(grep "\"address\":\"$target\"" "$SIM_LIST" | sed -E 's/.*"field14":"([0-9a-f:]+)".*/\1/')
[ "$(field11_of "$after" "$identity")" = "$new_name" ] ||
  fail "discover shows the target as: $(grep "\"$target\"" "$after")"
# Every other member of the target, and every member of the others, as before.
[ "$(records "$after")" = "$(records "$before" "$identity" "$new_name")" ] ||
  fail "members changed that were not asked to: $(diff <(records "$before" "$identity" "$new_name") \
    <(records "$after"))"
echo PASS
