#!/usr/bin/env bash
# zrcomm discover's peak memory under a hostile fake device: over a veth
# link between two private namespaces, three simulated devices answer, and
# a fake device sends COUNT information replies padded to 32767 bytes with
# six-byte fields 25 (some 5,400 each), every one with an identity of its
# own; then COUNT replies of the extended configuration type (12), which may
# carry channels and which discover does not ask for, padded the same way.
# Prints discover's peak resident memory (from /usr/bin/time -v) and
# whether the three real devices were listed, for each type and count.
# Needs root.
#   bench/hostile_discover_memory.sh ZRCOMM [COUNT...]   (default 100 300)
ZRCOMM=$1
shift
counts=("${@:-100}")
[ $# -gt 0 ] || counts=(100 300)
here=$(dirname "$0")
source "$here/../scripts/netns_pair.sh"

pair_setup
pair_add_addresses 198.18.1.1 3
pair_start_simulator 3 198.18.1.1 --json --spread 50
information=$("$ZRCOMM" encode --set type=6 --set field14=02ee00000000 --set field11=hostile \
  --set field13="padded fake device")
configuration=$("$ZRCOMM" encode --set type=12 --set field41=hostile)

measure() {
  local kind=$1 reply=$2 count=$3
  local found="$WORK_DIR/found-$kind-$count.json" timing="$WORK_DIR/time-$kind-$count.txt"
  ip netns exec "$HOST_NS" /usr/bin/time -v "$ZRCOMM" discover --json --timeout 3 --retries 0 \
    >"$found" 2>"$timing" &
  local discover=$!
  sleep 0.3 # discover has bound its port and asked
  local sent=0
  if [ "$count" -gt 0 ]; then
    sent=$(ip netns exec "$SIM_NS" python3 "$here/../tests/tool/hostile_sender.py" \
      padded-replies 198.18.0.1 19998 "$count" "$reply")
  fi
  wait "$discover" || true
  local peak real
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$timing")
  real=$(grep -c '"address":"198\.18\.1\.[123]"' "$found" || true)
  echo "padded $kind replies sent: $sent; discover peak RSS:" \
    "$((peak / 1024)) MB ($peak kB); real devices listed: $real of 3 ($(wc -l <"$found") lines);" \
    "$(grep 'refused or ignored' "$timing" | sed 's/^zrcomm discover: //')"
}

measure none "$information" 0
for count in "${counts[@]}"; do measure information "$information" "$count"; done
for count in "${counts[@]}"; do measure type-12 "$configuration" "$count"; done
