#!/usr/bin/env bash
# 1,000 simulated devices answer one broadcast: every one of them is found,
# both when their replies are spread over the simulator's default 100 ms and
# when they all come at once, which only a large receive buffer absorbs.
ZRCOMM=$1
SPREAD=$2
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.4.1 1000
pair_start_simulator 1000 198.18.4.1 --json --spread "$SPREAD"

found="$WORK_DIR/found.json"
in_host "$ZRCOMM" discover --json --retries 0 --timeout 2 >"$found"
[ "$(wc -l <"$found")" -eq 1000 ] ||
  fail "$(wc -l <"$found") of 1000 devices found with replies spread over $SPREAD ms"
[ "$(address_and_identity "$found")" = "$(address_and_identity "$SIM_LIST")" ] ||
  fail "the devices found are not the ones simulated"
echo PASS
