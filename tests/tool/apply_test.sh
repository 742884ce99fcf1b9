#!/usr/bin/env bash
# zrcomm apply over a veth link between two private namespaces: a plan of
# 20 devices (found by identity and by address) is previewed, applied with
# --yes and reported, every device takes it, and each change is a line of
# the change log; a plan that conflicts with a device outside it is refused
# with nothing sent; a plan of bad rows is one table of faults, each naming
# its row and column, with nothing sent.
#   apply_test.sh ZRCOMM PYTHON
ZRCOMM=$1
PYTHON=$2
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.1 22
pair_start_simulator 22 198.18.1.1 --json --spread 20
settings_sent() { grep -c "network setting (type" "$SIM_LOG" || true; }
hex() { printf '%02x' "$1"; }

# The plan: devices 1 to 20, the even ones by their current address.
plan="$WORK_DIR/plan.csv"
{
  echo "device,address,netmask,name"
  for n in $(seq 1 20); do
    if [ $((n % 2)) -eq 0 ]; then device="198.18.1.$n"; else device="02:5a:c6:12:01:$(hex "$n")"; fi
    echo "$device,198.18.2.$n,255.255.0.0,rack-$n"
  done
} >"$plan"

in_host "$ZRCOMM" apply --send-unread --dry-run --json "$plan" >"$WORK_DIR/preview.json" 2>"$WORK_DIR/preview.err" ||
  fail "the dry run failed: $(cat "$WORK_DIR/preview.err")"
[ "$(settings_sent)" -eq 0 ] || fail "the dry run sent a setting"
"$PYTHON" - "$WORK_DIR/preview.json" <<'PY' || fail "the preview is not as planned"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
assert len(lines) == 20, len(lines)
for n, line in enumerate(lines, 1):
    assert line["row"] == n + 1 and line["outcome"] == "planned", line
    assert line["identity"] == "02:5a:c6:12:01:%02x" % n, line
    assert line["changes"] == [
        {"member": "field07", "role": "address", "before": "198.18.1.%d" % n, "after": "198.18.2.%d" % n},
        {"member": "field08", "role": "netmask", "before": "255.255.255.0", "after": "255.255.0.0"},
        {"member": "field11", "role": "name", "before": "sim-%04d" % n, "after": "rack-%d" % n},
    ], line["changes"]
PY

# Without a terminal and without --yes, nothing is sent.
status=0
in_host "$ZRCOMM" apply --send-unread "$plan" </dev/null >/dev/null 2>"$WORK_DIR/ask.err" || status=$?
[ "$status" -eq 1 ] || fail "apply without --yes and a terminal exited $status"
grep -q "standard input is not a terminal.*--yes" "$WORK_DIR/ask.err" || fail "no clear error: $(cat "$WORK_DIR/ask.err")"
[ "$(settings_sent)" -eq 0 ] || fail "apply sent a setting that nobody confirmed"

in_host "$ZRCOMM" apply --send-unread --yes --timeout 1 "$plan" >"$WORK_DIR/report.txt" 2>"$WORK_DIR/report.err" ||
  fail "apply exited $?: $(cat "$WORK_DIR/report.txt" "$WORK_DIR/report.err")"
[ "$(grep -c '  confirmed  the device answered with every member as sent' "$WORK_DIR/report.txt")" -eq 20 ] ||
  fail "the report does not confirm 20 devices: $(cat "$WORK_DIR/report.txt")"
grep -q "^zrcomm apply: 20 devices: 20 confirmed; recorded in $XDG_STATE_HOME/zrcomm/changes.jsonl$" \
  "$WORK_DIR/report.err" || fail "no tally: $(cat "$WORK_DIR/report.err")"
[ "$(settings_sent)" -eq 20 ] || fail "$(settings_sent) settings went out, not 20"
in_host "$ZRCOMM" discover --json --timeout 1 --expect 22 >"$WORK_DIR/after.json" || fail "discover failed"
for n in 1 7 20; do
  grep "\"field14\":\"02:5a:c6:12:01:$(hex "$n")\"" "$WORK_DIR/after.json" |
    grep -q "\"field07\":\"198.18.2.$n\",\"field08\":\"255.255.0.0\".*\"field11\":\"rack-$n\"" ||
    fail "device $n did not take the plan: $(cat "$WORK_DIR/after.json")"
done
grep '"field14":"02:5a:c6:12:01:15"' "$WORK_DIR/after.json" | grep -q '"field07":"198.18.1.21".*"field11":"sim-0021"' ||
  fail "device 21, outside the plan, changed"

# The change log: one line per device, each as the plan said.
"$PYTHON" - "$XDG_STATE_HOME/zrcomm/changes.jsonl" <<'PY' || fail "the change log is not as applied"
import json, re, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
assert len(lines) == 20, len(lines)
keys = ["time", "user", "program", "interface", "identity", "address", "changes", "outcome", "reason", "unconfirmed"]
for n, line in enumerate(lines, 1):
    assert list(line) == keys, list(line)
    assert re.fullmatch(r"20\d\d-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", line["time"]), line["time"]
    assert line["program"] == "apply" and line["interface"] == "zhost" and line["user"], line
    assert line["identity"] == "02:5a:c6:12:01:%02x" % n and line["address"] == "198.18.1.%d" % n, line
    assert line["outcome"] == "confirmed" and line["unconfirmed"] == [], line
    assert line["changes"][0] == {"member": "field07", "role": "address",
                                  "before": "198.18.1.%d" % n, "after": "198.18.2.%d" % n}, line
PY
in_host "$ZRCOMM" log --json --id 025ac6120107 >"$WORK_DIR/log7.json" 2>/dev/null || fail "log failed"
[ "$(wc -l <"$WORK_DIR/log7.json")" -eq 1 ] && grep -q '"identity":"02:5a:c6:12:01:07"' "$WORK_DIR/log7.json" ||
  fail "log --id does not pick the device: $(cat "$WORK_DIR/log7.json")"
in_host "$ZRCOMM" log --since 2999 >"$WORK_DIR/none.txt" 2>/dev/null || fail "log failed"
[ ! -s "$WORK_DIR/none.txt" ] || fail "log --since the future shows: $(cat "$WORK_DIR/none.txt")"
in_host "$ZRCOMM" log >"$WORK_DIR/log.txt" 2>/dev/null || fail "log failed"
grep -q '  apply    zhost      02:5a:c6:12:01:14  198\.18\.1\.20  address 198\.18\.1\.20 -> 198\.18\.2\.20, netmask 255\.255\.255\.0 -> 255\.255\.0\.0, name sim-0020 -> rack-20  confirmed$' \
  "$WORK_DIR/log.txt" || fail "the log's table: $(cat "$WORK_DIR/log.txt")"

# Conflicts with the devices seen: refused, and nothing sent.
sent=$(settings_sent)
refused_plan() {
  printf 'device,address\n%s\n' "$1" >"$plan"
  status=0
  in_host "$ZRCOMM" apply --send-unread --yes --timeout 1 "$plan" >"$WORK_DIR/refused.txt" 2>"$WORK_DIR/refused.err" || status=$?
  [ "$status" -eq 1 ] || fail "a plan with a conflict ($1) exited $status"
  grep -q "refused: $2" "$WORK_DIR/refused.txt" || fail "the preview does not say why ($1): $(cat "$WORK_DIR/refused.txt")"
  grep -q "the plan is refused (see the check column); nothing was sent" "$WORK_DIR/refused.err" ||
    fail "no refusal: $(cat "$WORK_DIR/refused.err")"
}
refused_plan "02:5a:c6:12:01:15,198.18.1.22" "the address 198.18.1.22 is already that of the device 02:5a:c6:12:01:16"
refused_plan "198.18.1.21,198.18.2.5" "the address 198.18.2.5 is already that of the device 02:5a:c6:12:01:05"
refused_plan "198.18.1.21,198.18.0.1" "the address 198.18.0.1 is this host's, on zhost"
[ "$(settings_sent)" -eq "$sent" ] || fail "a refused plan sent a setting"

# Bad rows: every fault in one table, and nothing sent. Device 22 is made
# to have the address of device 21, so that 198.18.1.21 names two devices.
in_host "$ZRCOMM" send --no-log --force --send-unread --to 198.18.1.22 --set type=1 --set field04=02:5a:c6:12:01:16 \
  --set field07=198.18.1.21 >/dev/null || fail "send failed"
sent=$(settings_sent)
cat >"$plan" <<'CSV'
device,address,name,colour
02:5a:c6:12:01:0,198.18.3.1,a,red
198.18.1.300,198.18.3.2,b,
02:5a:c6:12:01:15,198.18.3.256,,
02:5a:c6:12:01:15,198.18.3.4,"bad	tab",
,198.18.3.5,e,
025ac6120113,,,
025ac6120111,198.18.3.1,,
"unclosed,198.18.3.8,h
025ac6120112,198.18.3.9,i,j,k
CSV
status=0
in_host "$ZRCOMM" apply --send-unread --yes "$plan" >/dev/null 2>"$WORK_DIR/faults.txt" || status=$?
[ "$status" -eq 1 ] || fail "a plan of bad rows exited $status"
expected_faults=(
  "^zrcomm apply: $plan: 11 faults; nothing was sent$"
  "^1 +colour +- +is no column of a plan"
  "^2 +device +02:5a:c6:12:01:0 +is neither an identity such as 02:5a:c6:12:01:05 nor an IPv4 address$"
  "^3 +device +198\.18\.1\.300 +is neither an identity"
  "^4 +address +198\.18\.3\.256 +is not an IPv4 address such as 198\.18\.1\.5$"
  "^5 +device +02:5a:c6:12:01:15 +names the device of row 4 again$"
  "^5 +name +bad\\\\u0009tab +holds a character that is not printable$"
  "^6 +device +- +is empty: name the device by its identity"
  "^7 +- +- +changes nothing$"
  "^8 +address +198\.18\.3\.1 +is given to the device of row 2 too$"
  "^9 +- +- +a quote is not closed$"
  "^10 +- +- +has 5 cells; the heading 4$"
)
for pattern in "${expected_faults[@]}"; do
  grep -qE "$pattern" "$WORK_DIR/faults.txt" || fail "no fault '$pattern' in: $(cat "$WORK_DIR/faults.txt")"
done
# A row whose address two devices have, and one whose device is not there:
# found only once the devices answered, and nothing is sent either.
printf 'device,name\n198.18.1.21,x\n02:5a:c6:12:09:09,y\n' >"$plan"
status=0
in_host "$ZRCOMM" apply --send-unread --yes --timeout 1 "$plan" >/dev/null 2>"$WORK_DIR/faults.txt" || status=$?
[ "$status" -eq 1 ] || fail "a plan of rows without one device each exited $status"
grep -qE "^2 +device +198\.18\.1\.21 +names 2 devices: 02:5a:c6:12:01:1[56], 02:5a:c6:12:01:1[56]$" "$WORK_DIR/faults.txt" &&
  grep -qE "^3 +device +02:5a:c6:12:09:09 +no device with this identity answered within 1000 ms$" "$WORK_DIR/faults.txt" ||
  fail "the rows without one device: $(cat "$WORK_DIR/faults.txt")"
[ "$(settings_sent)" -eq "$sent" ] || fail "a plan of bad rows sent a setting"
echo PASS
