# shellcheck shell=bash
# Sourced by the test scripts that send, broadcast or bind a device port in
# the namespace they are started in (rather than in namespaces they make):
# they refuse to run, before anything is sent, unless every network
# interface in sight is loopback or a veth link, as in the namespaces that
# the tests make, never the machine's own. Exits 2 with advice otherwise.
#   source tests/support/private_namespace.sh   (then call require_private_namespace)

require_private_namespace() {
  local name foreign=""
  while read -r name; do
    [ "$name" = lo ] && continue
    if ! ip -d link show dev "$name" 2>/dev/null | grep -qw veth; then
      foreign="$foreign $name"
    fi
  done < <(ip -o link show | sed -E 's/^[0-9]+: ([^:@ ]+).*/\1/')
  if [ -n "$foreign" ] || ! ip -o link show >/dev/null 2>&1; then
    echo "$(basename "$0"): refusing to run: it sends datagrams and must run in a private" \
      "network namespace that holds only loopback and veth links, and this one also has:" \
      "${foreign# }. Run it through ctest, or as root with" \
      "tests/support/netns_run.sh bash $0 ARGUMENTS." >&2
    exit 2
  fi
}
