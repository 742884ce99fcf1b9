#!/usr/bin/env bash
# Runs a command in a host namespace joined by two veth links to a device
# namespace (198.18.0.1/16 on zhost to 198.18.0.2 on zsim, 198.19.0.1/16 on
# zhost2 to 198.19.0.2 on zsim2), with no default route in the host
# namespace. Every address of 198.18.1.0/24 is local to the device
# namespace, for as many fake devices as a test wants. The command learns
# the device namespace's name from ZRTEST_DEVICE_NS; its threads join it
# with setns. Both namespaces are removed when the command ends, failed or
# not. Needs root.
source "$(dirname "$0")/../../scripts/netns_pair.sh"

# A run that ctest killed for its timeout could not remove its namespaces;
# this one removes those of runs of this script whose process is gone (the
# creator's process id is in each name, as pair_setup makes it).
for ns in $(ip netns list | cut -d' ' -f1); do
  case "$ns" in
    zr-netns_links_run-*-host | zr-netns_links_run-*-sim) ;;
    *) continue ;;
  esac
  creator=${ns#zr-netns_links_run-}
  creator=${creator%%-*}
  kill -0 "$creator" 2>/dev/null || ip netns del "$ns" 2>/dev/null || true
done

pair_setup
pair_add_second_link
pair_add_local_range 198.18.1.0/24
# A device answers over both links from one address; the reverse-path check
# would drop the answer that arrives on the other link.
# Written through /proc, which shows the settings of the writer's namespace.
for ns in "$HOST_NS" "$SIM_NS"; do
  ip netns exec "$ns" sh -c 'for conf in /proc/sys/net/ipv4/conf/*/rp_filter; do
    echo 0 >"$conf"
  done'
done

export ZRTEST_DEVICE_NS="$SIM_NS"
status=0
# The command ends with this script, so that a kill for a timeout leaves
# nothing running in the namespaces.
in_host setpriv --pdeathsig KILL "$@" || status=$?
exit "$status"
