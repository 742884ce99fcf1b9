#!/usr/bin/env bash
# Runs a command in a host namespace joined by two veth links to a device
# namespace (198.18.0.1/16 on zhost to 198.18.0.2 on zsim, 198.19.0.1/16 on
# zhost2 to 198.19.0.2 on zsim2). Every address of 198.18.1.0/24 and of
# 198.18.64.0/18 is local to the device namespace, whose name the command
# finds in ZRTEST_DEVICE_NS, for fake devices whose threads join it and for
# simulators. Both namespaces are removed when
# the command ends, failed or not. Needs root.
source "$(dirname "$0")/../../scripts/netns_pair.sh"

pair_setup
pair_add_second_link
pair_add_local_range 198.18.1.0/24
# And every address of 198.18.64.0/18, for a simulator of thousands.
pair_add_local_range 198.18.64.0/18
# A device answers over both links from one address; the reverse-path check
# would drop the answer that arrives on the other link.
for ns in "$HOST_NS" "$SIM_NS"; do
  ip netns exec "$ns" sysctl -qw net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0
done
for link in zhost zhost2; do
  ip netns exec "$HOST_NS" sysctl -qw "net.ipv4.conf.$link.rp_filter=0"
done

export ZRTEST_DEVICE_NS="$SIM_NS"
status=0
in_host "$@" || status=$?
exit "$status"
