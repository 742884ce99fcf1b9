#!/usr/bin/env bash
# zrcomm ui's server under hostile HTTP clients (open event streams, slow
# clients, oversized heads and bodies, posts from another origin), each kind
# for SECONDS (8): its peak RSS above idle and the slowest page asked for
# meanwhile. In a private network namespace. Needs root.
#   bench/ui_hostile_clients.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: ui_hostile_clients.sh BUILD_DIR [SECONDS]}
exec "$here/../tests/support/netns_run.sh" /usr/bin/python3 "$here/ui_hostile_clients.py" \
  "$build/tools/zrcomm/zrcomm" "${2:-8}"
