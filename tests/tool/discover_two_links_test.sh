#!/usr/bin/env bash
# A host joined to the devices by two links: discover broadcasts out of
# each, every device answers on both, and each is listed once with both of
# the ways it was reached; --interface keeps to the link it names.
ZRCOMM=$1
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_second_link
pair_add_addresses 198.18.1.1 4
pair_start_simulator 4 198.18.1.1 --json --spread 20

found="$WORK_DIR/found.json"
in_host "$ZRCOMM" discover --json --timeout 1 --retries 0 >"$found"
[ "$(address_and_identity "$found")" = "$(address_and_identity "$SIM_LIST")" ] ||
  fail "found: $(cat "$found")"
both='"addresses":\[{"address":"198\.18\.1\.[1-4]","interface":"zhost2?"},{"address":"198\.18\.1\.[1-4]","interface":"zhost2?"}\]'
[ "$(grep -cE "$both" "$found")" -eq 4 ] || fail "not every device was reached twice: $(cat "$found")"
[ "$(grep -c '"interface":"zhost2"' "$found")" -eq 4 ] || fail "zhost2 missing: $(cat "$found")"

in_host "$ZRCOMM" discover --timeout 1 --retries 0 >"$WORK_DIR/table.txt"
[ "$(grep -cE '^198\.18\.1\.[1-4]  +(zhost,zhost2|zhost2,zhost) ' "$WORK_DIR/table.txt")" -eq 4 ] ||
  fail "the table does not show both interfaces: $(cat "$WORK_DIR/table.txt")"

in_host "$ZRCOMM" discover --json --timeout 1 --retries 0 --interface zhost2 >"$found"
[ "$(grep -c '"addresses":\[{"address":"198\.18\.1\.[1-4]","interface":"zhost2"}\]' "$found")" \
  -eq 4 ] || fail "--interface zhost2 found: $(cat "$found")"
echo PASS
