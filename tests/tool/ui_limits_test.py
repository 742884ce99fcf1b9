"""zrcomm ui's server against hostile and careless HTTP clients, over real
sockets: heads too long or too many, bodies too large (refused before they
are read), slow clients, more connections and event streams than it serves
at once, and the tickets that let the browser's own requests in. Run in a
private network namespace (tests/support/netns_run.sh).

  ui_limits_test.py ZRCOMM"""
import json
import socket
import subprocess
import sys
import time
import urllib.parse

ZRCOMM = sys.argv[1]
WAIT_S = 15


def fail(message):
    raise SystemExit("FAIL: " + message)


ui = subprocess.Popen([ZRCOMM, "ui", "--listen", "127.0.0.1:0", "--interval", "1",
                       "--timeout", "0.5"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                      text=True)
url = ui.stdout.readline().strip()
if not url.startswith("zrcomm ui: open http://127.0.0.1:"):
    fail("zrcomm ui printed %r" % url)
parsed = urllib.parse.urlsplit(url.split(" ")[-1])
PORT = parsed.port
HOST = "127.0.0.1:%d" % PORT
TOKEN = urllib.parse.parse_qs(parsed.query)["token"][0]
ORIGIN = "http://" + HOST


def connect(source="127.0.0.1"):
    connection = socket.create_connection(("127.0.0.1", PORT), timeout=WAIT_S,
                                          source_address=(source, 0))
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return connection


def head(method, target, headers=(), body_length=None):
    lines = ["%s %s HTTP/1.1" % (method, target), "Host: " + HOST]
    lines += ["%s: %s" % pair for pair in headers]
    if body_length is not None:
        lines.append("Content-Length: %d" % body_length)
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def answer(connection):
    """The status, the head and as much of the body as came before the
    server closed the connection (or WAIT_S passed)."""
    received = b""
    try:
        while True:
            part = connection.recv(65536)
            if not part:
                break
            received += part
    except (ConnectionResetError, socket.timeout):
        pass
    status = int(received.split(b" ", 2)[1]) if received.startswith(b"HTTP/1.") else 0
    return status, received


def request(method, target, headers=(), body=b""):
    with connect() as connection:
        connection.sendall(head(method, target, headers, len(body) if method == "POST" else None) + body)
        return answer(connection)


def new_ticket():
    status, received = request("POST", "/api/ticket",
                               [("X-Zrcomm-Token", TOKEN), ("Origin", ORIGIN)])
    if status != 200:
        fail("a ticket was refused: %r" % received[:200])
    return json.loads(received.split(b"\r\n\r\n", 1)[1])["ticket"]


def open_stream(ticket):
    """An event stream's connection and its status, left open."""
    connection = connect()
    connection.sendall(head("GET", "/api/events?ticket=" + ticket))
    received = b""
    while b"\r\n" not in received:
        part = connection.recv(4096)
        if not part:
            break
        received += part
    status = int(received.split(b" ", 2)[1]) if received.startswith(b"HTTP/1.") else 0
    return connection, status


def page_served(what):
    status, received = request("GET", "/?token=" + TOKEN)
    if status != 200 or b"<title>zrcomm devices</title>" not in received:
        fail("%s: the page was not served (status %d)" % (what, status))
    if b"set-cookie" in received.split(b"\r\n\r\n", 1)[0].lower():
        fail("the page sets a cookie")


def check_heads():
    huge = 300 * 1024 * 1024
    cases = [
        # (what, bytes sent, the status expected)
        ("a request line of 5000 bytes", head("GET", "/" + "a" * 5000 + "?token=" + TOKEN), 414),
        ("100 header lines", head("GET", "/?token=" + TOKEN, [("X-%d" % i, "v") for i in range(100)]), 431),
        ("a header of 20,000 bytes", head("GET", "/?token=" + TOKEN, [("X-Big", "v" * 20000)]), 431),
        ("a body of 300 MB, refused before it is sent", head("POST", "/api/discover",
         [("X-Zrcomm-Token", TOKEN), ("Origin", ORIGIN)], huge), 413),
        ("a body of 300 MB from another page", head("POST", "/api/discover",
         [("Origin", "http://elsewhere.example")], huge), 413),
        ("a body without its length", head("POST", "/api/discover",
         [("X-Zrcomm-Token", TOKEN), ("Origin", ORIGIN), ("Transfer-Encoding", "chunked")]), 411),
        ("two lengths", head("POST", "/api/discover",
         [("X-Zrcomm-Token", TOKEN), ("Origin", ORIGIN), ("Content-Length", "0")], 0), 400),
        ("not HTTP", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 400),
    ]
    for what, sent, expected in cases:
        with connect() as connection:
            try:
                connection.sendall(sent)
            except (BrokenPipeError, ConnectionResetError):
                pass  # refused while it was still being sent
            status, received = answer(connection)  # and the server closes
        if status != expected:
            fail("%s: status %d, not %d: %r" % (what, status, expected, received[:200]))


def check_tickets():
    ticket = new_ticket()
    cases = [
        ("an event stream with a ticket", ticket, 200),
        ("the same ticket again", ticket, 403),
        ("a made-up ticket", "0" * 32, 403),
        ("no ticket", "", 403),
    ]
    for what, used, expected in cases:
        connection, status = open_stream(used)
        connection.close()
        if status != expected:
            fail("%s: status %d, not %d" % (what, status, expected))
    refused = [
        ("a ticket without the token", [("Origin", ORIGIN)]),
        ("a ticket for another page", [("X-Zrcomm-Token", TOKEN), ("Origin", "http://elsewhere.example")]),
    ]
    for what, headers in refused:
        status, _ = request("POST", "/api/ticket", headers)
        if status != 403:
            fail("%s: status %d, not 403" % (what, status))


def check_slow_clients():
    # Slow clients, more than one address may keep open, while pages are
    # asked for: every page is served, every slow client is dropped.
    slow = []
    for _ in range(40):
        connection = connect()
        connection.sendall(b"GET /?token=" + TOKEN.encode() + b" HTTP/1.1\r\nHost: ")
        slow.append(connection)
    for i in range(8):
        page_served("page %d among 40 slow clients" % (i + 1))
    deadline = time.monotonic() + 30
    for connection in slow:
        connection.settimeout(1)
        while True:
            if time.monotonic() > deadline:
                fail("a slow client is still connected after 30 s")
            try:
                connection.sendall(b"x")
                if connection.recv(4096) == b"":
                    break
            except socket.timeout:
                continue
            except (BrokenPipeError, ConnectionResetError):
                break
        connection.close()


def check_streams():
    # More event streams than are served at once: the pages and requests
    # are served all the same.
    streams = [open_stream(new_ticket()) for _ in range(24)]
    statuses = sorted(status for _, status in streams)
    if statuses.count(200) == 0 or statuses.count(503) == 0 or set(statuses) != {200, 503}:
        fail("24 event streams: statuses %s" % statuses)
    page_served("a page while every event stream is taken")
    status, _ = request("POST", "/api/discover", [("X-Zrcomm-Token", TOKEN), ("Origin", ORIGIN)])
    if status != 200:
        fail("discover again while every event stream is taken: status %d" % status)
    for connection, _ in streams:
        connection.close()


try:
    page_served("the first page")
    check_heads()
    check_tickets()
    check_slow_clients()
    check_streams()
    page_served("the last page")
finally:
    ui.terminate()
    ui.wait(timeout=10)
print("PASS")
