#!/usr/bin/env bash
# discover's summary counts every datagram it passed over by its reason,
# over a veth link between two private namespaces: four simulated devices
# with room for one (each further answer counted, not only the first), and
# a hostile peer's information replies padded with channels (refused before
# decoding, and named so) and configuration replies, which are no answer.
#   discover_summary_test.sh ZRCOMM PYTHON
ZRCOMM=$1
PYTHON=$2
SENDER="$(dirname "$0")/hostile_sender.py"
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.1 4
pair_start_simulator 4 198.18.1.1 --json --spread 20

information=$("$ZRCOMM" encode --set type=6 --set field14=02ee00000000 --set field11=padded)
configuration=$("$ZRCOMM" encode --set type=12 --set field41=hostile)
err="$WORK_DIR/err.txt"
ip netns exec "$HOST_NS" "$ZRCOMM" discover --timeout 2 --retries 0 --max-devices 1 \
  --receive-buffer $((64 << 20)) >/dev/null 2>"$err" &
discoverer=$!
sleep 0.3 # discover has bound its port and asked
sent=$(ip netns exec "$SIM_NS" "$PYTHON" "$SENDER" padded-replies 198.18.0.1 19998 5 "$information")
[ "$sent" -eq 5 ] || fail "the sender sent $sent of 5 padded replies"
sent=$(ip netns exec "$SIM_NS" "$PYTHON" "$SENDER" padded-replies 198.18.0.1 19998 7 "$configuration")
[ "$sent" -eq 7 ] || fail "the sender sent $sent of 7 configuration replies"
wait "$discoverer" || fail "discover failed: $(cat "$err")"

line=$(grep 'refused or ignored' "$err") || fail "no count of what was passed over: $(cat "$err")"
# reason | count
cases=(
  "the limit of 1 devices is reached; answers from further devices are ignored|3"
  "refused, channel fields in a type without channels|5"
  "a datagram of type 12, which is no answer|7"
)
for case in "${cases[@]}"; do
  IFS='|' read -r reason count <<<"$case"
  grep -qF "; $count $reason" <<<"; ${line#*refused or ignored: }" ||
    fail "not counted as $count \"$reason\": $line"
done
grep -qF "zrcomm discover: 15 datagrams refused or ignored: " <<<"$line" || fail "the total: $line"
grep -q 'unknown result' <<<"$line" && fail "a refusal is not named: $line"
echo PASS
