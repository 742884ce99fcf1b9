#!/usr/bin/env bash
# zrcomm ui in a real browser: the simulator in one private namespace, the
# web interface and headless Chromium in the other (HTTP on its 127.0.0.1),
# ui_browser_test.py driving the page. A device renamed with markup before
# the page opens, another with a terminal escape code, a third with a
# right-to-left override; the simulator restarted with one device more (and
# two devices given one address), and then stopped, and zrcomm ui stopped
# and continued, when the browser test asks for it.
#   ui_test.sh ZRCOMM PYTHON [SHOTS_DIR]
ZRCOMM=$1
PYTHON=$2
SHOTS=${3:-}
here=$(dirname "$0")
source "$here/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.1 21
[ -n "$SHOTS" ] || SHOTS="$WORK_DIR/shots"

MARKUP='<img src=x onerror="window.pwned=1"><script>window.pwned=2</script>'
pair_start_simulator 20 198.18.1.1 --json --spread 20 --frozen 198.18.1.3
identity_of() { grep "\"address\":\"$1\"" "$SIM_LIST" | sed -E 's/.*"field14":"([0-9a-f:]+)".*/\1/'; }
in_host "$ZRCOMM" send --to 198.18.1.5 --set type=1 --set "field04=$(identity_of 198.18.1.5)" --send-unread \
  --set "field11=$MARKUP" >/dev/null || fail "the device could not be renamed with markup"
# and one with a terminal escape code: ESC [31m red, which the setting check
# refuses, so sent --raw with the members the page shows
in_host "$ZRCOMM" send --raw --to 198.18.1.6 --set type=1 --set "field04=$(identity_of 198.18.1.6)" \
  --set field07=198.18.1.6 --set field08=255.255.255.0 --set field09=198.18.1.1 \
  --set field10=198.18.1.1 --set "field11=hex:1b5b33316d726564" >/dev/null || fail "the device could not be renamed with an escape"
# and one with a right-to-left override (U+202E) in its name
in_host "$ZRCOMM" send --to 198.18.1.7 --set type=1 --set "field04=$(identity_of 198.18.1.7)" --send-unread \
  --set "field11=hex:6576696ce280ae676e70" >/dev/null || fail "the device could not be renamed with U+202E"

ui_out="$WORK_DIR/ui.out"
# Started without a function around it, so that $! is the tool itself.
ip netns exec "$HOST_NS" "$ZRCOMM" ui --listen 127.0.0.1:0 --interval 1 --timeout 0.5 \
  --forget 6 --columns address,interface,name,ip,netmask >"$ui_out" 2>&1 &
ui_pid=$!
browser_pid=""
stop_ui() {
  if [ -n "$browser_pid" ]; then kill "$browser_pid" 2>/dev/null || true; fi
  kill "$ui_pid" 2>/dev/null || true
  kill -CONT "$ui_pid" 2>/dev/null || true
  wait "$ui_pid" 2>/dev/null || true
}
trap 'stop_ui; pair_cleanup' EXIT
tries=0
until grep -q '^zrcomm ui: open http://127.0.0.1:' "$ui_out"; do
  kill -0 "$ui_pid" 2>/dev/null || fail "zrcomm ui stopped: $(cat "$ui_out")"
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || fail "zrcomm ui printed no address within 10 s"
  sleep 0.05
done
url=$(sed -n 's/^zrcomm ui: open //p' "$ui_out")

browser_out="$WORK_DIR/browser.out"
ip netns exec "$HOST_NS" "$PYTHON" "$here/ui_browser_test.py" "$url" "$SIM_LIST" "$SHOTS" \
  "$WORK_DIR" >"$browser_out" 2>&1 &
browser_pid=$!
tries=0
while kill -0 "$browser_pid" 2>/dev/null; do
  if [ -e "$WORK_DIR/later" ] && [ ! -e "$WORK_DIR/later.done" ]; then
    pair_stop_simulator
    pair_start_simulator 21 198.18.1.1 --json --spread 20 --frozen 198.18.1.3
    # and devices 8 and 9 with one address, as given (no check, no log)
    in_host "$ZRCOMM" send --raw --to 198.18.1.8 --set type=1 --set "field04=$(identity_of 198.18.1.8)" \
      --set field07=198.18.1.9 --set field08=255.255.255.0 --set field11=sim-0008 >/dev/null ||
      fail "device 8 could not be given device 9's address"
    touch "$WORK_DIR/later.done"
  fi
  for signal in pause:STOP resume:CONT; do
    if [ -e "$WORK_DIR/${signal%:*}" ] && [ ! -e "$WORK_DIR/${signal%:*}.done" ]; then
      kill "-${signal#*:}" "$ui_pid"
      touch "$WORK_DIR/${signal%:*}.done"
    fi
  done
  if [ -e "$WORK_DIR/stop" ] && [ ! -e "$WORK_DIR/stop.done" ]; then
    pair_stop_simulator
    touch "$WORK_DIR/stop.done"
  fi
  tries=$((tries + 1))
  [ "$tries" -le 3000 ] || { kill "$browser_pid"; fail "the browser test ran for over 150 s"; }
  sleep 0.05
done
status=0
wait "$browser_pid" || status=$?
browser_pid=""
# The driver's own stack (lines "#N 0x... <unknown>") would push the
# test's frames out of the lines shown.
[ "$status" -eq 0 ] || fail "the browser test failed ($status): $(grep -v '^#[0-9]* 0x' "$browser_out" | tail -n 30)
--- zrcomm ui: $(tail -n 10 "$ui_out")"
grep -q '^PASS$' "$browser_out" || fail "the browser test did not pass: $(cat "$browser_out")"
stop_ui
# Each setting from the page is in the change log: the form's five (the
# kept U+200B among them, a move out of the link's subnet and back) and the
# range's three, and the move the check refused until it was forced.
log="$XDG_STATE_HOME/zrcomm/changes.jsonl"
[ "$(grep -c '"program":"ui"' "$log")" -eq 9 ] &&
  [ "$(grep '"program":"ui"' "$log" | grep -c '"outcome":"refused"')" -eq 1 ] ||
  fail "the change log holds: $(cat "$log")"
echo PASS
