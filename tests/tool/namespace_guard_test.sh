#!/usr/bin/env bash
# Every test entry point that sends, broadcasts or binds a device port in
# the namespace it is started in refuses, with exit status 2 and advice on
# how to run it, in a namespace that also holds a link that is neither
# loopback nor veth, as the machine's own does. Run through netns_run.sh:
# the extra link is a bridge without ports, left down, in that private
# namespace alone.
#   namespace_guard_test.sh ENTRY...   each ENTRY a command line
set -euo pipefail
source "$(dirname "$0")/../support/private_namespace.sh"
require_private_namespace
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

ip link add zguard0 type bridge
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for entry in "$@"; do
  status=0
  bash -c "$entry" >"$out" 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "'$entry' exited $status, not 2: $(cat "$out")"
  grep -q "private network namespace" "$out" || fail "'$entry' gave no advice: $(cat "$out")"
  grep -q "netns_run.sh\|netns_links_run.sh" "$out" ||
    fail "'$entry' did not say how to run it: $(cat "$out")"
done
echo "PASS: $# entry points refused"
