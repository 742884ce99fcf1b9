#!/usr/bin/env bash
# zrcomm ui with 10,000 simulated devices: the time from opening the page
# until its table shows the first rows, in headless Chromium, in private
# namespaces (the simulator in one, the interface and the browser in the
# other). Prints one line.
#   ui_first_rows.sh BUILD_DIR [DEVICES] [REPEATS]
build=$1
devices=${2:-10000}
repeats=${3:-5}
ZRCOMM="$build/tools/zrcomm/zrcomm"
python=${ZRCOMM_SELENIUM_PYTHON:-/usr/bin/python3}
here=$(dirname "$0")
source "$here/../scripts/netns_pair.sh"

pair_setup 15
pair_add_local_range 198.19.0.0/16
pair_start_simulator "$devices" 198.19.0.1 --spread 1000

ui_out="$WORK_DIR/ui.out"
ip netns exec "$HOST_NS" "$ZRCOMM" ui --listen 127.0.0.1:0 --interval 3 --timeout 2 --missed 3 \
  >"$ui_out" 2>&1 &
ui_pid=$!
stop_ui() {
  kill "$ui_pid" 2>/dev/null || true
  wait "$ui_pid" 2>/dev/null || true
}
trap 'stop_ui; pair_cleanup' EXIT
tries=0
until grep -q '^zrcomm ui: open ' "$ui_out"; do
  kill -0 "$ui_pid" 2>/dev/null || fail "zrcomm ui stopped: $(cat "$ui_out")"
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || fail "zrcomm ui printed no address within 10 s"
  sleep 0.05
done
url=$(sed -n 's/^zrcomm ui: open //p' "$ui_out")
read -r median lowest highest < <(in_host "$python" "$here/ui_first_rows.py" "$url" "$devices" "$repeats") ||
  fail "the browser could not measure the first rows"
echo "ui first rows with $devices devices: ${median} ms from opening the page (median of $repeats; ${lowest} to ${highest} ms)"
