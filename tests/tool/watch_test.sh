#!/usr/bin/env bash
# zrcomm watch over a veth link between two private namespaces: devices
# that start answering are reported as appeared, a device whose members a
# setting changes as changed (with the members), and devices that stop
# answering as gone after --missed rounds; as lines and as JSON. Ctrl-C
# ends it with exit status 130.
ZRCOMM=$1
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.1 2

events="$WORK_DIR/events.txt"
# wait_for PATTERN: until the events hold a line that matches, 15 s at most.
wait_for() {
  local tries=0
  until grep -q "$1" "$events"; do
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || fail "no event matching '$1': $(cat "$events")"
    sleep 0.05
  done
}

# Lines. Watching starts before the devices, so that they appear; 60
# rounds of 0.3 s bound the run.
# Started without a function around it, so that $! is the tool itself.
# --wide: each event on one line, whole, for the greps below (the events'
# fitting in 80 columns is discover_fit_test.sh's).
ip netns exec "$HOST_NS" "$ZRCOMM" watch --wide --interval 0.3 --timeout 0.2 --missed 2 --rounds 60 \
  >"$events" 2>&1 &
watcher=$!
sleep 0.5
pair_start_simulator 2 198.18.1.1 --json --spread 20
wait_for ' appeared  02:5a:c6:12:01:02  at 198\.18\.1\.2 on zhost  name=sim-0002  netmask=255\.255\.255\.0$'
wait_for ' appeared  02:5a:c6:12:01:01 '
# A setting sent as given renames device 2 and clears its other settings.
in_host "$ZRCOMM" send --raw --to 198.18.1.2 --set type=1 --set field04=02:5a:c6:12:01:02 \
  --set field11=renamed --set field07=198.18.1.2 >/dev/null || fail "send --raw failed"
wait_for ' changed  02:5a:c6:12:01:02  .*name sim-0002 -> renamed'
grep ' changed ' "$events" | grep -q 'netmask 255.255.255.0 -> 0.0.0.0' ||
  fail "the change does not list the netmask: $(grep ' changed ' "$events")"
grep ' changed ' "$events" | grep -q ' ip ' && fail "an unchanged member is listed as changed"
grep -q ' changed  02:5a:c6:12:01:01 ' "$events" && fail "device 1 did not change"
pair_stop_simulator
wait_for ' gone  02:5a:c6:12:01:01  last at 198\.18\.1\.1, no answer in 2 rounds$'
wait_for ' gone  02:5a:c6:12:01:02 '
kill -INT "$watcher"
status=0
wait "$watcher" || status=$?
[ "$status" -eq 130 ] || fail "watch interrupted exited $status, not 130"
[ "$(grep -c ' appeared ' "$events")" -eq 2 ] || fail "appeared more than once: $(cat "$events")"

# JSON, for a bounded number of rounds, which ends with status 0.
pair_start_simulator 2 198.18.1.1 --json --spread 20
in_host "$ZRCOMM" watch --json --interval 0.3 --timeout 0.2 --rounds 2 >"$events" ||
  fail "watch --rounds 2 failed"
[ "$(grep -c '"event":"appeared"' "$events")" -eq 2 ] || fail "JSON events: $(cat "$events")"
grep -q '"event":"appeared","identity":"02:5a:c6:12:01:01","address":"198.18.1.1","interface":"zhost","record":{"type":6,' "$events" ||
  fail "JSON appeared event: $(cat "$events")"
echo PASS
