#!/usr/bin/env bash
# zrcomm ui's memory under a flood of fresh identities: over a veth link
# between two private namespaces, a fake sends COUNT information replies,
# each with an identity of its own, spread over SECONDS, while the ui
# discovers in back-to-back rounds. Prints how many devices the page then
# holds and how many it turned away (its event stream's counts), the ui's
# resident memory after the flood, and its peak (VmHWM) after a JSON export
# of them all. Needs root.
#   bench/ui_device_flood.sh ZRCOMM [COUNT [SECONDS]]   (300000 over 20 s)
ZRCOMM=$1
count=${2:-300000}
seconds=${3:-20}
here=$(dirname "$0")
source "$here/../scripts/netns_pair.sh"

pair_setup
reply=$("$ZRCOMM" encode --set type=6 --set field14=02ee00000000 --set field11=fresh \
  --set field07=198.18.1.200)
ui_out="$WORK_DIR/ui.out"
ip netns exec "$HOST_NS" "$ZRCOMM" ui --listen 127.0.0.1:0 --interval 1 --timeout 1 \
  >"$ui_out" 2>&1 &
ui_pid=$!
trap 'kill "$ui_pid" 2>/dev/null; wait "$ui_pid" 2>/dev/null; pair_cleanup' EXIT
for _ in $(seq 100); do grep -q '^zrcomm ui: open ' "$ui_out" && break; sleep 0.1; done
url=$(sed -n 's/^zrcomm ui: open //p' "$ui_out")
[ -n "$url" ] || fail "zrcomm ui printed no address: $(cat "$ui_out")"
sent=$(ip netns exec "$SIM_NS" python3 "$here/../tests/tool/hostile_sender.py" \
  fresh-replies 198.18.0.1 19998 "$count" "$seconds" "$reply")
sleep 2 # the last round ends
kill -0 "$ui_pid" 2>/dev/null || fail "zrcomm ui stopped: $(tail -n 5 "$ui_out")"
memory() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$ui_pid/status"; }
after=$(memory VmRSS)
ip netns exec "$HOST_NS" /usr/bin/python3 - "$url" <<'PY'
import json, sys, urllib.parse, urllib.request
url = urllib.parse.urlsplit(sys.argv[1])
token = urllib.parse.parse_qs(url.query)["token"][0]
base = "http://%s" % url.netloc
request = urllib.request.Request(base + "/api/ticket", data=b"", method="POST",
                                 headers={"X-Zrcomm-Token": token, "Origin": base})
try:
    query = "ticket=" + json.load(urllib.request.urlopen(request, timeout=60))["ticket"]
except Exception:
    query = "token=" + token  # a ui without tickets
counts = "(not said)"
with urllib.request.urlopen(base + "/api/events?" + query, timeout=240) as events:
    for line in events:
        if line.startswith(b"event: rows"):
            break
        if line.startswith(b"event: counts"):
            counts = events.readline().decode().strip()[len("data: "):]
            break
size = 0
with urllib.request.urlopen(base + "/export.json?token=" + token, timeout=300) as export:
    devices = 0
    for line in export:
        size += len(line)
        devices += line.startswith(b"{") or line.startswith(b"[{") or line.startswith(b",{")
print("page's counts: %s; JSON export: %.1f MB" % (counts, size / 1e6))
PY
echo "replies sent: $sent over $seconds s; ui RSS after the flood: $((after / 1024)) MB;" \
  "peak with the export: $(($(memory VmHWM) / 1024)) MB"
