#!/usr/bin/env bash
# zrcomm serve beside 25 simulated devices reached over two links, in
# private namespaces: the inventory as devices appear, change and go; a
# configuration through the API recorded with its outcome; discover and
# send beside it on the shared reply port, send's change log imported; the page's and the API's access checks; a real Prometheus
# scraping /metrics and counting the devices up; SIGHUP; history kept
# across a kill -9 and a restart; then every bad input refused with its
# reason and the file untouched.
ZRCOMM=$1
PROMETHEUS=$2
PYTHON=${3:-/usr/bin/python3}
SHOTS=${4:-}  # where the browser saves screenshots; empty: no browser
source "$(dirname "$0")/../../scripts/netns_pair.sh"

SERVE_PID=""
PROM_PID=""
cleanup() {
  for pid in $SERVE_PID $PROM_PID; do kill -9 "$pid" 2>/dev/null || true; done
  for pid in $SERVE_PID $PROM_PID; do wait "$pid" 2>/dev/null || true; done
  pair_cleanup
}
trap cleanup EXIT

pair_setup
pair_add_second_link
pair_add_addresses 198.18.1.1 25

state="$WORK_DIR/state"
db="$state/inventory.db"
conf="$WORK_DIR/serve.conf"
changes="$WORK_DIR/changes.jsonl"
out="$WORK_DIR/serve.out"
log="$WORK_DIR/serve.log"
base="http://127.0.0.1:8720"
write_conf() {
  cat >"$conf" <<CONF
# the test's service
interfaces = zhost, zhost2
interval = $1
timeout = 0.3
missed = 2
listen = 127.0.0.1:8720
database = $db
change_logs = $changes
CONF
}
write_conf 0.5

# until DESCRIPTION CMD...: CMD succeeds within 30 s, or the test fails.
until_ok() {
  local what=$1 tries=0
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || fail "$what within 30 s; service log: $(tail -n 20 "$log")"
    sleep 0.1
  done
}
start_serve() {
  : >"$out"
  ip netns exec "$HOST_NS" "$ZRCOMM" serve --config "$conf" "$@" >"$out" 2>>"$log" &
  SERVE_PID=$!
  until_ok "the service prints its address" grep -q token= "$out"
  token=$(cat "$state/token")
}
api() { in_host curl -sS -H "X-Zrcomm-Token: $token" "$base$1"; }
# field EXPRESSION: a Python expression over the JSON on standard input (d).
field() { "$PYTHON" -c 'import json,sys; d=json.load(sys.stdin); print(eval(sys.argv[1]))' "$1"; }
answering() { api /api/v1/devices | field 'sum(x["answering"] for x in d)'; }
is() { [ "$("${@:2}")" = "$1" ]; }

# Devices appear in the inventory.
pair_start_simulator 25 198.18.1.1 --spread 20 --frozen 198.18.1.4
start_serve
until_ok "25 devices answering" is 25 answering
ways() { api /api/v1/devices/02:5a:c6:12:01:01 | field 'sorted(r["interface"] for r in d["reaches"])'; }
until_ok "device 1 known on both links" is "['zhost', 'zhost2']" ways
# Ten lines for devices that appeared, then one for the rest.
[ "$(grep -cE 'zrcomm serve: device 02:5a:c6:12:01:([01][0-9a-f]) appeared at 198\.18\.1\.[0-9]+ on zhost2? \(name sim-00[0-9]{2}\)$' "$log")" -eq 10 ] &&
  grep -q 'zrcomm serve: and 15 more events in this round (25 appeared, 0 member changes, 0 stopped, 0 answer again)' "$log" ||
  fail "the lines for devices that appeared: $(head -n 20 "$log")"

# Access to the page and the API.
origin="Origin: $base"
tokened="X-Zrcomm-Token: $token"
configure="$base/api/v1/devices/02:5a:c6:12:01:03/configure"
access_cases=(
  "403|$base/api/v1/devices"
  "403|-H|X-Zrcomm-Token: wrong|$base/api/v1/devices"
  "403|-H|$tokened|-H|Host: rebound.example:8720|$base/api/v1/devices"
  "403|$base/metrics"
  "403|-H|$tokened|-X|POST|-d|{}|$configure"
  "403|-H|$tokened|-H|Origin: http://elsewhere.example|-X|POST|-d|{}|$configure"
  "403|-H|Cookie: zrcomm_token_8720=$token|-H|$origin|-X|POST|-d|{}|$configure"
  "200|-H|$tokened|$base/api/v1/devices"
  "200|$base/?token=$token"
  "200|-H|$tokened|$base/history.js"
  "400|-H|$tokened|-H|$origin|-X|POST|-d|{\"changes\":{\"field08\":\"255.0.255.0\"}}|$configure"
  "404|-H|$tokened|$base/api/v1/devices/02:00:00:00:00:00"
)
for case in "${access_cases[@]}"; do
  IFS='|' read -r -a parts <<<"$case"
  status=$(in_host curl -s -o /dev/null -w '%{http_code}' "${parts[@]:1}")
  [ "$status" = "${parts[0]}" ] || fail "access: ${parts[*]:1} gave $status, not ${parts[0]}"
done

# Prometheus scrapes the service with the token as a parameter.
mkdir -p "$WORK_DIR/prometheus"
cat >"$WORK_DIR/prometheus.yml" <<YML
global: {scrape_interval: 500ms, evaluation_interval: 500ms}
scrape_configs:
  - job_name: zrcomm
    params: {token: ['$token']}
    static_configs: [{targets: ['127.0.0.1:8720'], labels: {site: lab}}]
YML
ip netns exec "$HOST_NS" "$PROMETHEUS" --config.file="$WORK_DIR/prometheus.yml" \
  --storage.tsdb.path="$WORK_DIR/prometheus" --web.listen-address=127.0.0.1:9090 \
  >"$WORK_DIR/prometheus.log" 2>&1 &
PROM_PID=$!
promql() {
  in_host curl -sS -G --data-urlencode "query=$1" http://127.0.0.1:9090/api/v1/query |
    field '",".join(sorted(r["value"][1] for r in d["data"]["result"])) or "none"'
}
until_ok "Prometheus counting 25 devices up" is 25 promql 'count(zrcomm_device_up == 1)'

# A configuration through the API, and one that a frozen device ignores,
# each recorded with its outcome.
renamed='lab "3" \ east'
body=$(NAME="$renamed" "$PYTHON" -c 'import json,os; print(json.dumps({"changes": {"field11": os.environ["NAME"]}, "user": "tech"}))')
outcome=$(in_host curl -sS -H "$tokened" -H "$origin" -X POST -d "$body" "$configure" | field 'd["outcome"]')
[ "$outcome" = confirmed ] || fail "the rename was $outcome"
outcome=$(in_host curl -sS -H "$tokened" -H "$origin" -X POST -d '{"changes":{"field11":"never"}}' \
  "$base/api/v1/devices/02:5a:c6:12:01:04/configure" | field 'd["outcome"]')
[ "$outcome" = "not confirmed" ] || fail "the frozen device's rename was $outcome"
recorded=$(api '/api/v1/changes?limit=10' | field '"; ".join(c["identity"] + " " + c["user"] + " " + c["outcome"] + " " + c["changes"][0]["before"] + " -> " + c["changes"][0]["after"] for c in d)')
[ "$recorded" = "02:5a:c6:12:01:04 api from 127.0.0.1 not-confirmed sim-0004 -> never; 02:5a:c6:12:01:03 tech (api from 127.0.0.1) confirmed sim-0003 -> $renamed" ] ||
  fail "recorded configurations: $recorded"
history() { api /api/v1/devices/02:5a:c6:12:01:03 | field '"; ".join(c["before"] + " -> " + c["after"] for c in d["changes"] if c["member"] == "field11")'; }
until_ok "the rename in the device's history" is "sim-0003 -> $renamed" history
grep -qF "zrcomm serve: device 02:5a:c6:12:01:03 changed: field11 sim-0003 -> $renamed" "$log" ||
  fail "no line for the member change"
# The name is a label: escaped as the text format wants, so that the scrape goes on.
until_ok "the renamed device up in Prometheus" is 1 promql 'zrcomm_device_up{name="lab \"3\" \\ east"}'

# The tool beside the service, on the same reply port: discover finds
# every device, and a rename by send is seen as a member change and
# imported from send's change log.
found=$(in_host "$ZRCOMM" discover --json --timeout 1 --retries 0 | wc -l)
[ "$found" -eq 25 ] || fail "discover beside the service found $found devices"
in_host "$ZRCOMM" send --send-unread --to 198.18.1.8 --set type=1 --set field04=02:5a:c6:12:01:08 \
  --set field11=lab-8 --log "$changes" >"$WORK_DIR/send.out" 2>&1 ||
  fail "send beside the service: $(cat "$WORK_DIR/send.out")"
sent() { api /api/v1/devices/02:5a:c6:12:01:08 | field '[c["program"] + " " + c["outcome"] + " " + c["source"] for c in d["configurations"]] + [c["after"] for c in d["changes"]]'; }
until_ok "send's rename in the inventory" is "['send confirmed change-log', 'lab-8']" sent

# The page shows the inventory: the change log, and a device's history.
if [ -n "$SHOTS" ]; then
  in_host "$PYTHON" "$(dirname "$0")/serve_page_test.py" "$base/?token=$token" "$SHOTS" \
    >"$WORK_DIR/browser.out" 2>&1 || fail "the page: $(head -c 600 "$WORK_DIR/browser.out")"
fi

# A change another program logged is imported.
hour_ago=$(date -u -d '1 hour ago' +%Y-%m-%dT%H:%M:%S.000Z)
started=$(date -u -d '10 minutes ago' +%Y-%m-%dT%H:%M:%S.000Z)
echo '{"time":"'"$hour_ago"'","user":"ops","program":"send","interface":"zhost","identity":"02:5a:c6:12:01:07","address":"198.18.1.7","changes":[{"member":"field11","role":"name","before":"a","after":"b"}],"outcome":"confirmed","reason":"","unconfirmed":[]}' >>"$changes"
echo '{"time":"2020-01-02T03:04:05.678Z","user":"old","program":"send","interface":"zhost","identity":"02:5a:c6:12:01:07","address":"198.18.1.7","changes":[],"outcome":"no-answer","reason":"","unconfirmed":[]}' >>"$changes"
imported() { api /api/v1/devices/02:5a:c6:12:01:07 | field '[c["user"] + " " + c["source"] for c in d["configurations"]]'; }
until_ok "the change log imported" is "['ops change-log', 'old change-log']" imported

# A device goes: its address leaves the simulator's link.
ip -n "$SIM_NS" addr del 198.18.1.25/16 dev zsim
until_ok "24 devices answering" is 24 answering
until_ok "Prometheus counting 24 devices up" is 24 promql 'count(zrcomm_device_up == 1)'
is 0 promql 'zrcomm_device_up{identity="02:5a:c6:12:01:19"}' || fail "device 25 is not down in Prometheus"
grep -q 'zrcomm serve: device 02:5a:c6:12:01:19 stopped answering (no answer in 2 rounds)' "$log" ||
  fail "no line for the device that stopped"

# SIGHUP: a good file is taken, a bad one refused with its reason.
write_conf 0.6
kill -HUP "$SERVE_PID"
until_ok "the configuration reloaded" grep -q "zrcomm serve: reloaded $conf" "$log"
echo "intervall = 1" >>"$conf"
kill -HUP "$SERVE_PID"
until_ok "a bad configuration refused on reload" \
  grep -q "zrcomm serve: $conf:9: unknown key 'intervall' .*; the configuration in use stays" "$log"
write_conf 0.5
kill -0 "$SERVE_PID" || fail "the service stopped after a bad reload"

# kill -9 in the middle of a round: a round collects answers for most of
# its interval. What was committed before stays.
first=$(api /api/v1/devices/02:5a:c6:12:01:01 | field 'd["firstSeen"]')
seen=$(api /api/v1/devices/02:5a:c6:12:01:01 | field 'd["lastSeen"]')
kill -9 "$SERVE_PID"
wait "$SERVE_PID" 2>/dev/null || true
start_serve --set metrics_without_token=yes --set retention_days=30
grep -q "zrcomm serve: inventory $db, 25 devices known" "$log" || fail "the restart did not find 25 devices"
# History older than the retention is forgotten; the rest stays.
until_ok "the old configuration forgotten" is "['ops change-log']" imported
grep -q 'zrcomm serve: forgot the history older than 30 days (1 row)$' "$log" || fail "no line for the retention"
after=$(api /api/v1/devices/02:5a:c6:12:01:01)
[ "$(field 'd["firstSeen"]' <<<"$after")" = "$first" ] || fail "the first sighting changed: $after"
[[ "$(field 'd["lastSeen"]' <<<"$after")" > "$seen" || "$(field 'd["lastSeen"]' <<<"$after")" == "$seen" ]] ||
  fail "a committed sighting was lost: $seen, then $after"
until_ok "the history after the restart" is "sim-0003 -> $renamed" history
is 3 eval "api '/api/v1/changes?since=$started' | field 'len(d)'" ||
  fail "the configurations were not kept"
# Only /metrics opens without the token when the option says so.
is 200 in_host curl -s -o /dev/null -w '%{http_code}' "$base/metrics" || fail "/metrics needs the token"
is 403 in_host curl -s -o /dev/null -w '%{http_code}' "$base/api/v1/devices" ||
  fail "the API opened without the token"
metrics=$(in_host curl -sS "$base/metrics")
grep -q '^zrcomm_devices{state="not_answering"} 1$' <<<"$metrics" ||
  fail "the metrics do not count the device gone: $(head -n 5 <<<"$metrics")"
kill -TERM "$SERVE_PID"
status=0
wait "$SERVE_PID" || status=$?
SERVE_PID=""
[ "$status" -eq 143 ] || fail "the service stopped by SIGTERM exited $status"
pair_stop_simulator

# Bad input: each refused with the file and what is wrong, nothing written.
bad="$WORK_DIR/bad"
mkdir -p "$bad"
echo "not a database" >"$bad/text.db"
"$PYTHON" -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("create table t(x)"); c.commit()' "$bad/foreign.db"
cp "$db" "$bad/newer.db"
"$PYTHON" -c 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("pragma user_version=99"); c.commit()' "$bad/newer.db"
cp "$db" "$bad/damaged.db"
"$PYTHON" -c 'import sys; f=open(sys.argv[1],"r+b"); f.seek(4096*2); f.write(b"\x55"*4096)' "$bad/damaged.db"
printf 'interval = 1\nintervall = 1\n' >"$bad/unknown.conf"
printf 'interval = -1\n' >"$bad/value.conf"
printf 'missed = 2\nmissed = 3\n' >"$bad/twice.conf"
printf 'interfaces = znone\n' >"$bad/interface.conf"
printf 'listen = 127.0.0.1\n' >"$bad/listen.conf"
bad_cases=(
  "database=$bad/text.db|$bad/text.db: is not a zrcomm inventory (file is not a database); nothing was changed"
  "database=$bad/foreign.db|$bad/foreign.db: is an SQLite database of another program (application id 0x00000000, not a zrcomm inventory); nothing was changed"
  "database=$bad/newer.db|$bad/newer.db: has the inventory schema version 99, newer than version 1 that this zrcomm knows; run a newer zrcomm; nothing was changed"
  "database=$bad/damaged.db|$bad/damaged.db: is damaged ("
  "config=$bad/unknown.conf|$bad/unknown.conf:2: unknown key 'intervall' (the keys: change_logs, database,"
  "config=$bad/value.conf|$bad/value.conf:1: interval: '-1' is not a number of seconds above 0 and at most 3600"
  "config=$bad/twice.conf|$bad/twice.conf:2: 'missed' is given twice"
  "config=$bad/interface.conf|$bad/interface.conf: interfaces: "
  "config=$bad/listen.conf|$bad/listen.conf:1: listen: '127.0.0.1' is not ADDR:PORT"
)
for case in "${bad_cases[@]}"; do
  input=${case%%|*}
  expected=${case#*|}
  file=${input#*=}
  if [ "${input%%=*}" = config ]; then
    args=(--config "$file" --set "database=$bad/fresh.db")
  else
    args=(--config "$conf" --set "$input")
  fi
  before=$(sha256sum "$file")
  status=0
  in_host "$ZRCOMM" serve "${args[@]}" >/dev/null 2>"$WORK_DIR/bad.err" || status=$?
  [ "$status" -eq 1 ] || fail "$input: exit status $status, not 1: $(cat "$WORK_DIR/bad.err")"
  grep -qF "zrcomm serve: $expected" "$WORK_DIR/bad.err" ||
    fail "$input: the message is $(cat "$WORK_DIR/bad.err")"
  [ "$(sha256sum "$file")" = "$before" ] || fail "$input: the file was changed"
  [ ! -e "$file-wal" ] && [ ! -e "$bad/fresh.db" ] || fail "$input: a file was written"
done
echo PASS
