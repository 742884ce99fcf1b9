#!/usr/bin/env bash
# Many programs on one host at once, each seeing every device: watch, ui,
# discover, send, a C++ host program and a Python script in one host
# namespace, with 25 simulated devices reached over two links; the send
# and the host program's change confirmed, and watch reporting both; a
# program of another user refused with the reason. Then
# the program that holds the reply port is killed with SIGKILL in the
# middle of a discovery, and the discoveries still find every device.
#   shared_port_test.sh ZRCOMM HOST_PROGRAM PYTHON PYTHONPATH
ZRCOMM=$1
HOST_PROGRAM=$2
PYTHON=$3
export PYTHONPATH=$4
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_second_link
pair_add_addresses 198.18.1.1 25
pair_start_simulator 25 198.18.1.1 --json --spread 100

identity_of() { grep "\"address\":\"$1\"" "$SIM_LIST" | sed -E 's/.*"field14":"([0-9a-f:]+)".*/\1/'; }
# The process that holds UDP port 19998 in the host namespace.
holder_pid() {
  ip netns exec "$HOST_NS" ss -Hulpn 'sport = :19998' | sed -nE 's/.*pid=([0-9]+).*/\1/p' | head -n 1
}
# every_device FILE: every simulated address is named in the file.
every_device() {
  local n
  for n in $(seq 1 25); do
    grep -qE "(^|[^0-9.])198\.18\.1\.$n([^0-9]|$)" "$1" || return 1
  done
}
# wait_until SECONDS COMMAND...: until the command succeeds.
wait_until() {
  local tries=$(($1 * 20))
  shift
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}
appeared_25() { [ "$(grep -c '"event":"appeared"' "$WORK_DIR/watch.json")" -ge 25 ]; }
ui_listening() { grep -q '^zrcomm ui: open http://127.0.0.1:' "$WORK_DIR/ui.out"; }
python_discover='
import sys, zrcomm
for device in zrcomm.discover(timeout=float(sys.argv[1]), expect=25):
    print(device.address, device.reaches[0].interface)
'

# watch first, so that it holds the port; ui joins it.
# Started without a function around them, so that $! is the tool itself.
ip netns exec "$HOST_NS" "$ZRCOMM" watch --json --interval 0.5 --timeout 0.4 --rounds 200 \
  >"$WORK_DIR/watch.json" 2>"$WORK_DIR/watch.err" &
watcher=$!
ui_pid=""
stop_all() {
  kill "$watcher" 2>/dev/null || true
  if [ -n "$ui_pid" ]; then kill "$ui_pid" 2>/dev/null || true; fi
  wait "$watcher" $ui_pid 2>/dev/null || true
  pair_cleanup
}
trap stop_all EXIT
wait_until 15 appeared_25 || fail "watch did not see 25 devices: $(cat "$WORK_DIR/watch.json")"
[ "$(holder_pid)" = "$watcher" ] || fail "watch ($watcher) does not hold the port: $(holder_pid)"
ip netns exec "$HOST_NS" "$ZRCOMM" ui --listen 127.0.0.1:0 --interval 1 --timeout 0.5 \
  >"$WORK_DIR/ui.out" 2>&1 &
ui_pid=$!
wait_until 10 ui_listening || fail "zrcomm ui did not start: $(cat "$WORK_DIR/ui.out")"

# The others at once, while watch and ui run.
id8=$(identity_of 198.18.1.8)
id17=$(identity_of 198.18.1.17)
in_host "$ZRCOMM" discover --json --timeout 3 --expect 25 >"$WORK_DIR/discover.json" &
discovering=$!
in_host "$HOST_PROGRAM" renamed-by-host 198.18.1.17 >"$WORK_DIR/host.out" 2>&1 &
hosting=$!
in_host "$PYTHON" -c "$python_discover" 3 >"$WORK_DIR/python.out" 2>&1 &
scripting=$!
in_host "$ZRCOMM" send --to 198.18.1.8 --set type=1 --set "field04=$id8" --set field11=lab-8 \
  --send-unread >"$WORK_DIR/send.out" 2>&1 &
sending=$!
wait "$discovering" || fail "discover exited $?: $(cat "$WORK_DIR/discover.json")"
wait "$hosting" || fail "the host program exited $?: $(cat "$WORK_DIR/host.out")"
wait "$scripting" || fail "the Python script exited $?: $(cat "$WORK_DIR/python.out")"
wait "$sending" || fail "send exited $?: $(cat "$WORK_DIR/send.out")"

[ "$(wc -l <"$WORK_DIR/discover.json")" -eq 25 ] && every_device "$WORK_DIR/discover.json" ||
  fail "discover found: $(cat "$WORK_DIR/discover.json")"
grep -qx "25 devices" "$WORK_DIR/host.out" && every_device "$WORK_DIR/host.out" ||
  fail "the host program found: $(cat "$WORK_DIR/host.out")"
grep -qx "confirmed: renamed-by-host" "$WORK_DIR/host.out" ||
  fail "the host program's change was not confirmed: $(cat "$WORK_DIR/host.out")"
[ "$(wc -l <"$WORK_DIR/python.out")" -eq 25 ] && every_device "$WORK_DIR/python.out" ||
  fail "the Python script found: $(cat "$WORK_DIR/python.out")"
grep -q "^confirmed: device $id8 at 198\.18\.1\.8 on zhost2\? took field11=lab-8" \
  "$WORK_DIR/send.out" || fail "send was not confirmed: $(cat "$WORK_DIR/send.out")"
changed() { grep '"event":"changed"' "$WORK_DIR/watch.json" | grep "\"identity\":\"$1\"" | grep -q "$2"; }
wait_until 5 changed "$id8" lab-8 || fail "watch did not see device 8 renamed"
wait_until 5 changed "$id17" renamed-by-host || fail "watch did not see device 17 renamed"
url=$(sed -n 's/^zrcomm ui: open //p' "$WORK_DIR/ui.out")
in_host "$PYTHON" -c 'import sys, urllib.parse, urllib.request
page = urllib.parse.urlsplit(sys.argv[1])
export = urllib.parse.urlunsplit((page.scheme, page.netloc, "/export.json", page.query, ""))
print(urllib.request.urlopen(export).read().decode())' "$url" \
  >"$WORK_DIR/ui.json" || fail "the page's export could not be read"
every_device "$WORK_DIR/ui.json" || fail "the page lists: $(cat "$WORK_DIR/ui.json")"

# A program of another user is refused, and told why and what to set.
# The build tree may lie where that user cannot read it (a private
# temporary folder), so it runs a copy of the tool and its libraries.
others="$WORK_DIR/for-others"
mkdir -p "$others"
cp "$ZRCOMM" "$others/zrcomm"
ldd "$ZRCOMM" | awk '/libzrcomm/ { print $3 }' | xargs -r cp -t "$others"
chmod a+rx "$WORK_DIR" "$others"
chmod -R a+rX "$others"
status=0
in_host setpriv --reuid=65534 --regid=65534 --clear-groups env LD_LIBRARY_PATH="$others" \
  "$others/zrcomm" discover --timeout 1 >/dev/null 2>"$WORK_DIR/nobody.err" || status=$?
[ "$status" -eq 1 ] || fail "another user's discover exited $status: $(cat "$WORK_DIR/nobody.err")"
grep -q "^zrcomm discover: UDP port 19998 is held by 'zrcomm' (pid $watcher) of user root, which shares it only with programs of root: .*ZRCOMM_SHARE_GROUP.* a group that nobody is in" \
  "$WORK_DIR/nobody.err" || fail "another user's discover was told: $(cat "$WORK_DIR/nobody.err")"

# The holder killed while answers still come in (spread over 1.5 s): the
# others take the port over, and their retries ask again for what was lost.
pair_stop_simulator
pair_start_simulator 25 198.18.1.1 --json --spread 1500
[ "$(holder_pid)" = "$watcher" ] || fail "watch no longer holds the port"
for run in 1 2; do
  in_host "$ZRCOMM" discover --json --timeout 5 --expect 25 >"$WORK_DIR/after-$run.json" 2>"$WORK_DIR/after-$run.err" &
  eval "after_$run=\$!"
done
in_host "$PYTHON" -c "$python_discover" 5 >"$WORK_DIR/python-after.out" 2>&1 &
scripting=$!
sleep 0.5
kill -KILL "$watcher"
wait "$after_1" || fail "the first discover after the kill exited $?: $(cat "$WORK_DIR/after-1.err")"
wait "$after_2" || fail "the second discover after the kill exited $?: $(cat "$WORK_DIR/after-2.err")"
wait "$scripting" || fail "the Python script after the kill exited $?"
for found in "$WORK_DIR/after-1.json" "$WORK_DIR/after-2.json" "$WORK_DIR/python-after.out"; do
  [ "$(wc -l <"$found")" -eq 25 ] && every_device "$found" ||
    fail "after the kill, $(basename "$found") has: $(cat "$found")"
done
# ui, left alone, takes the port over at its next round at the latest.
ui_holds() { [ "$(holder_pid)" = "$ui_pid" ]; }
wait_until 5 ui_holds || fail "ui ($ui_pid) did not take the port over: $(holder_pid)"
echo PASS
