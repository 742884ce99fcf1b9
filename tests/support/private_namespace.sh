# shellcheck shell=bash
# Sourced by the test scripts that send, broadcast or bind a device port in
# the namespace they are started in (rather than in namespaces they make):
# they run only in the network namespace that the test harness made for
# them, which it names in ZRTEST_NETNS (see tests/support/private_namespace.h
# for why what is in sight cannot decide). Exits 2 with advice otherwise,
# before anything is sent.
#   source tests/support/private_namespace.sh   (then call require_private_namespace)

require_private_namespace() {
  local own why=""
  own=$(readlink /proc/self/ns/net 2>/dev/null || true)
  if [ -z "${ZRTEST_NETNS:-}" ]; then
    why="no test harness made this namespace (ZRTEST_NETNS is not set)"
  elif [ "$own" != "$ZRTEST_NETNS" ]; then
    why="this network namespace (${own:-unreadable}) is not the one the harness made ($ZRTEST_NETNS)"
  elif [ "$own" = "$(readlink /proc/1/ns/net 2>/dev/null || true)" ]; then
    why="this is the network namespace of the machine's init"
  fi
  if [ -n "$why" ]; then
    echo "$(basename "$0"): refusing to run: it sends datagrams and must run in a private" \
      "network namespace that a test harness made for it, and $why. Run it through ctest," \
      "or as root with tests/support/netns_run.sh bash $0 ARGUMENTS." >&2
    exit 2
  fi
}
