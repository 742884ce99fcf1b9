#!/usr/bin/env bash
# discover as an operator meets it, over a veth link between two private
# namespaces: rows appear as devices answer, long before the deadline; a
# summary ends every run; --to and --expect stop as soon as they are
# satisfied and fail when they are not; Ctrl-C exits 130 after the rows;
# the profile names the columns, a bad one is refused with its line; a
# device whose configured address differs is marked; decode --pcap reads
# what discover --pcap wrote, and the dissector's typed fields filter it.
ZRCOMM=$1
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.1 4
pair_start_simulator 4 198.18.1.1 --json --spread 20

out="$WORK_DIR/out.txt"
err="$WORK_DIR/err.txt"
now() { date +%s%N; }
elapsed_ms() { echo $((($(now) - $1) / 1000000)); }

# Streaming: with a 4 s deadline, each row is stamped as it arrives; the
# first comes well before the run ends.
in_host "$ZRCOMM" discover --timeout 4 --retries 0 2>"$err" |
  while IFS= read -r line; do echo "$(now) $line"; done >"$out"
ended=$(now)
first_row=$(grep -m1 ' 198\.18\.1\.' "$out" | cut -d' ' -f1)
[ -n "$first_row" ] || fail "no row: $(cat "$out")"
[ $(((ended - first_row) / 1000000)) -ge 2000 ] ||
  fail "the first row came $(((ended - first_row) / 1000000)) ms before the end, not as it answered"

# The summary: devices, what was asked, time taken, replies refused.
grep -q '^zrcomm discover: 4 devices in [0-9.]* s (the timeout passed)$' "$err" ||
  fail "no summary of the devices found: $(cat "$err")"
grep -q '^zrcomm discover: asked 255.255.255.255 on zhost from 198.18.0.1$' "$err" ||
  fail "the summary does not say what was asked: $(cat "$err")"
grep -q '^zrcomm discover: no reply refused or ignored$' "$err" || fail "no refusal count: $(cat "$err")"

# Early stops, and their failures: status and summary for each case.
#   arguments | status | summary line (an extended regular expression)
cases=(
  "--to 198.18.1.2 --to 198.18.1.3|0|2 devices, 2 of the 2 addresses asked answered in"
  "--to 198.18.1.2 --to 198.18.1.99|1|1 device, 1 of the 2 addresses asked answered in"
  # Answers that arrive together are taken together: a fourth may come in
  # the same batch as the third.
  "--expect 3|0|[34] devices of 3 expected in"
  "--expect 5|1|4 devices of 5 expected in"
)
for case in "${cases[@]}"; do
  IFS='|' read -r arguments want summary <<<"$case"
  start=$(now)
  status=0
  # shellcheck disable=SC2086  # the arguments are meant to split
  in_host "$ZRCOMM" discover --timeout 5 $arguments >"$out" 2>"$err" || status=$?
  took=$(elapsed_ms "$start")
  [ "$status" -eq "$want" ] || fail "discover $arguments exited $status, not $want: $(cat "$err")"
  grep -qE "zrcomm discover: $summary" "$err" || fail "discover $arguments: $(cat "$err")"
  if [ "$want" -eq 0 ]; then
    [ "$took" -lt 4000 ] || fail "discover $arguments waited $took ms after every answer"
    grep -q '(every device asked answered)\|(the expected devices answered)' "$err" ||
      fail "discover $arguments did not stop early: $(cat "$err")"
  fi
done

# Ctrl-C: the rows so far, the summary, and exit status 130.
# Started without a function around it, so that $! is the tool itself;
# the files emptied first, so that the rows waited for are its own.
: >"$out"
: >"$err"
ip netns exec "$HOST_NS" "$ZRCOMM" discover --timeout 20 >"$out" 2>"$err" &
discoverer=$!
tries=0
until [ "$(grep -c '^198\.18\.1\.' "$out")" -eq 4 ]; do
  tries=$((tries + 1))
  [ "$tries" -le 200 ] || fail "the rows did not come: $(cat "$out")"
  sleep 0.05
done
kill -INT "$discoverer"
status=0
wait "$discoverer" || status=$?
[ "$status" -eq 130 ] || fail "Ctrl-C exited $status, not 130"
grep -q '^zrcomm discover: 4 devices in .* (cancelled)$' "$err" || fail "no summary after Ctrl-C: $(cat "$err")"

# The default profile: 80 columns at most, addresses as dotted quads and
# identities with colons; --hex shows them as they travel.
in_host "$ZRCOMM" discover --timeout 1 --expect 4 >"$out"
[ "$(awk '{ if (length($0) > n) n = length($0) } END { print n }' "$out")" -le 80 ] ||
  fail "the default table is wider than 80 columns: $(cat "$out")"
head -n 1 "$out" | grep -qE '^address +interface +identity +name +netmask$' ||
  fail "default heading: $(head -n 1 "$out")"
grep -qE '^198\.18\.1\.2 +zhost +02:5a:c6:12:01:02 +sim-0002 +255\.255\.255\.0$' "$out" ||
  fail "readable row: $(cat "$out")"
in_host "$ZRCOMM" discover --timeout 1 --expect 4 --hex --columns address,identity,netmask >"$out"
grep -qE '^198\.18\.1\.2 +025ac6120102 +ffffff00$' "$out" || fail "--hex row: $(cat "$out")"

# A profile of one's own: labels, forms and columns; tab-separated rows
# without a heading for awk; --wide has every member under its label.
profile="$WORK_DIR/profile"
printf '# mine\nfield14 mac identity yes\nfield31 model - yes\nfield08 mask hex no\n' >"$profile"
in_host "$ZRCOMM" discover --timeout 1 --expect 4 --profile "$profile" >"$out"
head -n 1 "$out" | grep -qE '^address +interface +mac +model$' || fail "profile heading: $(head -n 1 "$out")"
in_host env ZRCOMM_PROFILE="$profile" "$ZRCOMM" discover --timeout 1 --expect 4 --tsv --no-header \
  --columns model,address,mask >"$out"
[ "$(awk -F'\t' '$2 == "198.18.1.3" { print $1 "|" $3 }' "$out")" = "ZRSIM-3|ffffff00" ] ||
  fail "ZRCOMM_PROFILE with --tsv: $(cat "$out")"
# The user's configuration directory, when neither names a profile.
mkdir -p "$WORK_DIR/home/.config/zrcomm"
cp "$profile" "$WORK_DIR/home/.config/zrcomm/profile"
in_host env -u XDG_CONFIG_HOME -u ZRCOMM_PROFILE HOME="$WORK_DIR/home" "$ZRCOMM" discover \
  --timeout 1 --expect 4 >"$out"
head -n 1 "$out" | grep -qE '^address +interface +mac +model$' ||
  fail "~/.config/zrcomm/profile: $(head -n 1 "$out")"
in_host "$ZRCOMM" discover --timeout 1 --expect 4 --wide >"$out"
head -n 1 "$out" | grep -q ' identity .* ip .* gateway .* name ' || fail "--wide heading: $(head -n 1 "$out")"

# A malformed profile, and an unknown column: a clear error that names
# the file and line, and exit status 1 and 2.
#   profile line | status | message
bad_cases=(
  "field14 identity|1|profile:2: needs MEMBER LABEL FORM COLUMN, got 2 words"
  "field99 x - yes|1|profile:2: no record member is named field99"
  "field14 id ipv4 yes|1|profile:2: the form ipv4 does not suit field14"
  "field14 id - maybe|1|profile:2: COLUMN is yes or no, not maybe"
  "field15 n hex yes|1|profile:2: the form hex does not suit field15, 4 bytes of value (hex suits raw members and texts)"
  "field11 n bold yes|1|profile:2: unknown form bold (-, ipv4, identity, text, hex or plain)"
)
for case in "${bad_cases[@]}"; do
  IFS='|' read -r line want message <<<"$case"
  printf '# bad\n%s\n' "$line" >"$profile"
  status=0
  in_host "$ZRCOMM" discover --timeout 1 --profile "$profile" >"$out" 2>"$err" || status=$?
  [ "$status" -eq "$want" ] || fail "profile '$line' exited $status"
  grep -qF "$message" "$err" || fail "profile '$line': $(cat "$err")"
  [ ! -s "$out" ] || fail "profile '$line' printed rows"
done
# The forms where they make sense: a text as text or in hex, a raw member
# plain (in hex, as it travels), a number plain.
printf 'field11 name text yes\nfield31 model hex yes\nfield07 ip plain yes\nfield15 n plain yes\n' \
  >"$profile"
in_host "$ZRCOMM" discover --timeout 1 --expect 4 --tsv --no-header --profile "$profile" >"$out"
[ "$(awk -F'\t' '$1 == "198.18.1.3" { print $3 "|" $4 "|" $5 }' "$out")" = \
  "sim-0003|$(printf 'ZRSIM-3' | od -An -tx1 | tr -d ' \n')|c6120103" ] ||
  fail "the profile's forms: $(cat "$out")"
status=0
in_host "$ZRCOMM" discover --timeout 1 --columns address,colour >"$out" 2>"$err" || status=$?
[ "$status" -eq 2 ] && grep -q 'colour is neither address, interface' "$err" ||
  fail "an unknown column exited $status: $(cat "$err")"

# A device configured for another address than it answers from: marked.
id4=$(grep '"198.18.1.4"' "$SIM_LIST" | sed -E 's/.*"field14":"([0-9a-f:]+)".*/\1/')
in_host "$ZRCOMM" send --to 198.18.1.4 --set type=1 --set "field04=$id4" --set field07=198.18.9.4 --send-unread --force \
  >/dev/null || fail "send failed"
in_host "$ZRCOMM" discover --timeout 1 --expect 4 >"$out" 2>"$err"
grep -qE '^198\.18\.1\.4\* ' "$out" || fail "the device is not marked: $(cat "$out")"
[ "$(grep -c '\* ' "$out")" -eq 1 ] || fail "other devices are marked: $(cat "$out")"
grep -q '1 device answered from another address than the configured one (marked \*)' "$err" ||
  fail "the summary does not say so: $(cat "$err")"
in_host "$ZRCOMM" discover --timeout 1 --expect 4 --json >"$out"
[ "$(grep -c '"configuredAddressDiffers":true' "$out")" -eq 1 ] || fail "JSON lacks the mark"

# decode --pcap reads discover --pcap's capture: the request and 4 replies.
in_host "$ZRCOMM" discover --timeout 1 --retries 0 --expect 4 --pcap "$WORK_DIR/scan.pcap" >/dev/null
"$ZRCOMM" decode --pcap "$WORK_DIR/scan.pcap" >"$out" || fail "decode --pcap failed: $(cat "$out")"
[ "$(grep -c '^== packet [0-9]*, 198\.18\.0\.1:19998 -> 255\.255\.255\.255:19999 (request)$' "$out")" -eq 1 ] ||
  fail "decode --pcap does not show the request: $(grep '^==' "$out")"
[ "$(grep -c '^== packet [0-9]*, 198\.18\.1\.[1-4]:19999 -> 198\.18\.0\.1:19998 (reply)$' "$out")" -eq 4 ] ||
  fail "decode --pcap does not show the 4 replies: $(grep '^==' "$out")"
[ "$(grep -c '^result: kOk (1), accepted, a type-6 request$' "$out")" -eq 5 ] ||
  fail "not every datagram was accepted"
"$ZRCOMM" decode --pcap "$WORK_DIR/scan.pcap" --json >"$out"
grep -q '"field07":"198.18.9.4"' "$out" || fail "decode --pcap --json: $(cat "$out")"

# The dissector types the members: a filter on an address and on an identity.
if command -v tshark >/dev/null && [ -n "${ZRCOMM_DISSECTOR:-}" ]; then
  shark() { tshark -X lua_script:"$ZRCOMM_DISSECTOR" -r "$WORK_DIR/scan.pcap" "$@" 2>/dev/null; }
  [ "$(shark -Y 'zrcomm.field07 == 198.18.9.4' | wc -l)" -eq 1 ] ||
    fail "the filter on field07 found: $(shark -Y 'zrcomm.field07 == 198.18.9.4')"
  [ "$(shark -Y 'zrcomm.field14 == 02:5a:c6:12:01:02' | wc -l)" -eq 1 ] ||
    fail "the filter on field14 found: $(shark -Y 'zrcomm.field14 == 02:5a:c6:12:01:02')"
  shark -T fields -e _ws.col.Info | grep -qx 'Type 6, information, reply from device 02:5a:c6:12:01:03 (sim-0003)' ||
    fail "the Info column: $(shark -T fields -e _ws.col.Info)"
  shark -T fields -e _ws.col.Info | grep -qx 'Type 6, information, request' ||
    fail "the Info column of the request: $(shark -T fields -e _ws.col.Info)"
fi
echo PASS
