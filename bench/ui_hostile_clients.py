"""zrcomm ui's server under hostile HTTP clients, one kind at a time: its
memory (peak RSS above idle) and how long a page takes (the slowest of the
pages asked for every 200 ms meanwhile). Run in a private network namespace
by ui_hostile_clients.sh; prints one line per kind.

  ui_hostile_clients.py ZRCOMM [SECONDS]"""
import json
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

ZRCOMM = sys.argv[1]
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 8.0

ui = subprocess.Popen([ZRCOMM, "ui", "--listen", "127.0.0.1:0"], stdout=subprocess.PIPE,
                      stderr=subprocess.DEVNULL, text=True)
parsed = urllib.parse.urlsplit(ui.stdout.readline().strip().split(" ")[-1])
PORT = parsed.port
HOST = "127.0.0.1:%d" % PORT
TOKEN = urllib.parse.parse_qs(parsed.query)["token"][0]
ORIGIN = "http://" + HOST
MB = 1 << 20


def rss_kb():
    with open("/proc/%d/status" % ui.pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def connect(timeout=30):
    return socket.create_connection(("127.0.0.1", PORT), timeout=timeout)


def send_until_closed(connection, first, chunk, total):
    """Sends `first`, then `chunk` until `total` bytes went or the server
    closed the connection."""
    try:
        connection.sendall(first)
        sent = len(first)
        while sent < total:
            connection.sendall(chunk)
            sent += len(chunk)
    except OSError:
        pass


def page_seconds():
    started = time.monotonic()
    with connect(10) as connection:
        connection.sendall(("GET /?token=%s HTTP/1.1\r\nHost: %s\r\n\r\n" % (TOKEN, HOST)).encode())
        received = b""
        while True:
            part = connection.recv(65536)
            if not part:
                break
            received += part
    if not received.startswith(b"HTTP/1.1 200"):
        raise OSError("status " + received[:12].decode(errors="replace"))
    return time.monotonic() - started


def stream_query():
    """A ticket for an event stream; the token where there are none."""
    try:
        with connect() as connection:
            connection.sendall(("POST /api/ticket HTTP/1.1\r\nHost: %s\r\nOrigin: %s\r\n"
                                "X-Zrcomm-Token: %s\r\nContent-Length: 0\r\n\r\n" % (HOST, ORIGIN, TOKEN)).encode())
            received = b""
            while True:
                part = connection.recv(4096)
                if not part:
                    break
                received += part
        return "ticket=" + json.loads(received.split(b"\r\n\r\n", 1)[1])["ticket"]
    except (OSError, ValueError, KeyError, IndexError):
        return "token=" + TOKEN


# Each kind of client: a function run in each of `count` threads until `stop`.
def event_streams(stop):
    # Each keeps one stream open, and opens another when refused.
    while not stop.is_set():
        try:
            with connect() as connection:
                connection.sendall(("GET /api/events?%s HTTP/1.1\r\nHost: %s\r\n\r\n" %
                                    (stream_query(), HOST)).encode())
                connection.settimeout(0.5)
                while not stop.is_set():
                    try:
                        if connection.recv(65536) == b"":
                            break
                    except socket.timeout:
                        pass
        except OSError:
            pass
        stop.wait(0.2)


def trickle(stop):
    while not stop.is_set():
        try:
            connection = connect()
            connection.sendall(b"GET / HTTP/1.1\r\n")
            while not stop.wait(2):
                connection.sendall(b"X")
        except OSError:
            pass


def many_headers(stop):
    while not stop.is_set():
        with connect() as connection:
            send_until_closed(connection, b"GET / HTTP/1.1\r\n", b"X-Filler: " + b"a" * 1012 + b"\r\n",
                              200000 * 1024)


def huge_header(stop):
    while not stop.is_set():
        with connect() as connection:
            send_until_closed(connection, b"GET / HTTP/1.1\r\nX-Huge: ", b"a" * MB, 100 * MB)


def huge_request_line(stop):
    while not stop.is_set():
        with connect() as connection:
            send_until_closed(connection, b"GET /", b"a" * MB, 300 * MB)


def refused_post(stop):
    while not stop.is_set():
        with connect() as connection:
            send_until_closed(connection, b"POST /api/discover HTTP/1.1\r\nHost: " + HOST.encode() +
                              b"\r\nContent-Length: %d\r\n\r\n" % (300 * MB), b"a" * MB, 300 * MB)


def foreign_posts(stop):
    # What a page of another origin can make a browser send (no-cors).
    while not stop.is_set():
        with connect() as connection:
            send_until_closed(connection, b"POST /api/configure HTTP/1.1\r\nHost: " + HOST.encode() +
                              b"\r\nOrigin: http://elsewhere.example\r\nContent-Type: text/plain\r\n"
                              b"Content-Length: %d\r\n\r\n" % (256 * MB), b"a" * MB, 256 * MB)


KINDS = [
    ("40 open event streams", event_streams, 40),
    ("40 clients trickling a byte every 2 s", trickle, 40),
    ("200,000 header lines of 1 KB", many_headers, 1),
    ("4 headers of 100 MB", huge_header, 4),
    ("a request line of 300 MB", huge_request_line, 1),
    ("a refused POST of 300 MB", refused_post, 1),
    ("4 POSTs of 256 MB from another origin", foreign_posts, 4),
]


def run(what, client, count):
    time.sleep(1)
    idle = rss_kb()
    stop = threading.Event()
    threads = [threading.Thread(target=client, args=(stop,), daemon=True) for _ in range(count)]
    for thread in threads:
        thread.start()
    peak, slowest, served, asked = idle, 0.0, 0, 0
    deadline = time.monotonic() + SECONDS
    while time.monotonic() < deadline:
        asked += 1
        try:
            slowest = max(slowest, page_seconds())
            served += 1
        except OSError:
            slowest = max(slowest, 10.0)
        peak = max(peak, rss_kb())
        time.sleep(0.2)
    stop.set()
    for thread in threads:
        thread.join(timeout=15)
    print("%-40s RSS idle %6.1f MB, peak +%5.1f MB; pages %d of %d served, slowest %.3f s" %
          (what, idle / 1024, (peak - idle) / 1024, served, asked, slowest), flush=True)


try:
    for kind in KINDS:
        run(*kind)
finally:
    ui.terminate()
    ui.wait(timeout=10)
