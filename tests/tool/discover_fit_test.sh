#!/usr/bin/env bash
# discover's output in a pipe, as a script or a pager reads it: each row
# arrives as the device answers, well before the summary, in every format;
# and a table stays within 80 columns with every row aligned whatever the
# devices' names are, cut with an ellipsis between characters (never
# inside a UTF-8 sequence or an escape), while --wide shows them whole;
# watch's events fit as well.
ZRCOMM=$1
source "$(dirname "$0")/../../scripts/netns_pair.sh"
export LC_ALL=C.UTF-8

pair_setup
pair_add_addresses 198.18.1.1 4
pair_start_simulator 4 198.18.1.1 --spread 20

out="$WORK_DIR/out.txt"

# Rows before the summary on one merged stream, each read long before the
# deadline: stamped as the reader gets them.
#   format option | how a row starts
cases=(
  "|198\.18\.1\."
  "--json|\{\"addresses\""
  "--tsv|198\.18\.1\."
)
for case in "${cases[@]}"; do
  IFS='|' read -r format row <<<"$case"
  # shellcheck disable=SC2086  # an empty format is no argument
  in_host "$ZRCOMM" discover --timeout 4 --retries 0 $format 2>&1 |
    while IFS= read -r line; do echo "${EPOCHREALTIME/./} $line"; done >"$out"
  [ "$(grep -cE "^[0-9]+ $row" "$out")" -eq 4 ] || fail "discover $format rows: $(cat "$out")"
  summary_at=$(grep -m1 -n '^[0-9]* zrcomm discover: ' "$out" | cut -d: -f1)
  last_row_at=$(grep -nE "^[0-9]+ $row" "$out" | tail -n 1 | cut -d: -f1)
  [ "$last_row_at" -lt "$summary_at" ] || fail "discover $format: a row after the summary: $(cat "$out")"
  summary_time=$(sed -n "${summary_at}p" "$out" | cut -d' ' -f1)
  while read -r stamp _; do
    [ $(((summary_time - stamp) / 1000)) -ge 2000 ] ||
      fail "discover $format: a row reached the pipe $(((summary_time - stamp) / 1000)) ms before the summary, not as the device answered: $(cat "$out")"
  done < <(grep -E "^[0-9]+ $row" "$out")
done

# Names that no table can show whole: 128 letters, 42 double-width
# characters, 60 control characters and a direction mark.
long=$(printf 'n%.0s' {1..128})
wide=$(printf '\xe5\x90\x8d%.0s' {1..42})
controls="hex:$(printf '01%.0s' {1..60})e2808f41"
names=("$long" "$wide" "$controls")
# Control characters are refused by the setting check: the names go --raw,
# with the settings the simulator gave the devices.
for i in 0 1 2; do
  in_host "$ZRCOMM" send --raw --to "198.18.1.$((i + 1))" --set type=1 \
    --set "field04=02:5a:c6:12:01:0$((i + 1))" --set "field11=${names[$i]}" \
    --set "field07=198.18.1.$((i + 1))" --set field08=255.255.255.0 \
    --set field09=198.18.1.1 --set field10=198.18.1.1 >/dev/null ||
    fail "could not name device $((i + 1))"
done

in_host "$ZRCOMM" discover --timeout 2 --expect 4 >"$out" 2>/dev/null
[ "$(grep -c '^198\.18\.1\.' "$out")" -eq 4 ] || fail "the named devices: $(cat "$out")"
iconv -f UTF-8 -t UTF-8 "$out" >/dev/null || fail "a cut fell inside a UTF-8 sequence: $(cat "$out")"
widths=$(grep '^198\.18\.1\.' "$out" | while IFS= read -r line; do wc -L <<<"$line"; done | sort -u)
[ "$(wc -l <<<"$widths")" -eq 1 ] || fail "rows of different widths ($(echo $widths)): $(cat "$out")"
[ "$widths" -le 80 ] || fail "rows $widths columns wide: $(cat "$out")"
[ "$(grep -c '^198\.18\.1\..*… \+255\.255\.255\.0$' "$out")" -eq 3 ] ||
  fail "the long names are not cut with an ellipsis before the netmask: $(cat "$out")"
! grep -qE '\\(u[0-9a-f]{0,3}|x[0-9a-f]?)…' "$out" || fail "a cut fell inside an escape: $(cat "$out")"
grep -q '^198\.18\.1\.4 .* sim-0004 \+255\.255\.255\.0$' "$out" || fail "a short name: $(cat "$out")"

# --wide: the names whole.
in_host "$ZRCOMM" discover --timeout 2 --expect 4 --wide --columns address,name >"$out" 2>/dev/null
grep -q "^198\.18\.1\.1 \+$long\$" "$out" || fail "--wide does not show the long name whole: $(cat "$out")"
grep -q "^198\.18\.1\.2 \+$wide\$" "$out" || fail "--wide does not show the wide name whole: $(cat "$out")"
# watch: its events fit 80 columns too, what does not fit on indented lines
# below, cut with an ellipsis; --wide gives each event one whole line.
in_host "$ZRCOMM" watch --interval 1 --timeout 1 --rounds 1 >"$out" 2>/dev/null
[ "$(grep -c '  appeared  02:5a:c6:12:01:0[1-4]  at 198\.18\.1\.' "$out")" -eq 4 ] ||
  fail "watch's events: $(cat "$out")"
[ "$(wc -L <"$out")" -le 80 ] || fail "watch lines $(wc -L <"$out") columns wide: $(cat "$out")"
grep -q '^ \{14\}name=nnnn*…$' "$out" || fail "watch does not cut the long name below: $(cat "$out")"
in_host "$ZRCOMM" watch --interval 1 --timeout 1 --rounds 1 --wide >"$out" 2>/dev/null
[ "$(wc -l <"$out")" -eq 4 ] || fail "watch --wide: not one line an event: $(cat "$out")"
grep -q "  appeared  02:5a:c6:12:01:01  at 198\.18\.1\.1 on zhost  name=$long  netmask=" "$out" ||
  fail "watch --wide does not show the long name whole: $(cat "$out")"
echo "discover fit: passed"
