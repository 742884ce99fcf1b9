#!/bin/sh
# Runs a command in a private network namespace that holds only loopback,
# with a default route over it, so that broadcasts and port 19999 stay
# inside the namespace and parallel tests never collide. The command learns
# the namespace's identity from ZRTEST_NETNS, which the tests that send
# check (tests/support/private_namespace.h). Needs root.
exec unshare --net sh -c '
  ip link set lo up &&
  ip route add default dev lo src 127.0.0.1 &&
  ZRTEST_NETNS=$(readlink /proc/self/ns/net) &&
  export ZRTEST_NETNS &&
  exec "$@"' netns_run "$@"
