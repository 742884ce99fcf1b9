#!/usr/bin/env bash
# zrcomm send stopped by a signal while it waits for a device to confirm a
# setting: a device that goes silent once the setting reached it, SIGINT or
# SIGTERM while send waits, and then no further attempt reaches the device,
# send says the setting was sent, and exits 130 or 143.
ZRCOMM=$1
PYTHON=${2:-/usr/bin/python3}
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.9 1
reply=$("$ZRCOMM" encode --set type=6 --set identity=02:5a:c6:12:01:09 --set name=mute-9 \
  --set address=198.18.1.9 --set netmask=255.255.255.0 --set gateway=198.18.1.1)
settings="$WORK_DIR/settings"

for case in "INT 130" "TERM 143"; do
  read -r signal expected <<<"$case"
  ip netns exec "$SIM_NS" "$PYTHON" "$(dirname "$0")/mute_device.py" 198.18.1.9 "$reply" \
    "$settings" 20 &
  device=$!
  tries=0
  until [ -s "$settings" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "the mute device did not start"
    sleep 0.05
  done
  # Started without a function around it, so that $! is the tool itself.
  ip netns exec "$HOST_NS" "$ZRCOMM" send --no-log --to 198.18.1.9 --set name=renamed \
    --send-unread >"$WORK_DIR/send.out" 2>"$WORK_DIR/send.err" &
  sender=$!
  tries=0
  until [ "$(cat "$settings")" -ge 1 ]; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "no setting reached the device: $(cat "$WORK_DIR/send.err")"
    sleep 0.02
  done
  kill -"$signal" "$sender"
  status=0
  wait "$sender" || status=$?
  [ "$status" -eq "$expected" ] ||
    fail "send stopped by SIG$signal exited $status: $(cat "$WORK_DIR/send.out" "$WORK_DIR/send.err")"
  grep -q "^interrupted after the setting was sent: device 02:5a:c6:12:01:09 at 198\.18\.1\.9 on zhost (1 attempt)$" \
    "$WORK_DIR/send.out" || fail "send did not say what it stopped after: $(cat "$WORK_DIR/send.out")"
  # Longer than an attempt's wait: a further attempt would have come by now.
  sleep 1.5
  [ "$(cat "$settings")" -eq 1 ] || fail "after SIG$signal $(cat "$settings") settings reached the device"
  kill "$device" 2>/dev/null || true
  wait "$device" 2>/dev/null || true
  rm -f "$settings"
done
echo PASS
