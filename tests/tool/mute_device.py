"""A device that answers information requests until a network setting
reaches it, then falls silent: what a device does that takes a setting and
restarts, for the tool's tests of what happens while a configuration waits.
Written from the wire format alone (magic, then fields of id, length and
data), on a plain UDP socket; every answer bounded by the run's time.

    mute_device.py ADDRESS REPLY_HEX SETTINGS_FILE SECONDS

Binds ADDRESS:19999, answers each information request (type 6) with the
datagram REPLY_HEX from ADDRESS to the requester's port 19998, and after
each network setting (type 1 or 14) writes how many it received to
SETTINGS_FILE. Ends after SECONDS.
"""

import socket
import sys
import time

MAGIC = bytes([0x01, 0x02, 0x01, 0x02]) + b"KaRu"
DEVICE_PORT = 19999
HOST_PORT = 19998
TYPE_FIELD = 1


def request_type(datagram: bytes) -> int:
    """The value of field 1, or -1 when the datagram has none."""
    if datagram[: len(MAGIC)] != MAGIC:
        return -1
    at = len(MAGIC)
    while at + 2 <= len(datagram):
        field_id, length = datagram[at], datagram[at + 1]
        data = datagram[at + 2 : at + 2 + length]
        if field_id == TYPE_FIELD and length == 4:
            return int.from_bytes(data, "big", signed=True)
        at += 2 + length
    return -1


def main() -> None:
    address, reply, settings_file, seconds = sys.argv[1], bytes.fromhex(sys.argv[2]), sys.argv[3], float(sys.argv[4])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.bind(("0.0.0.0", DEVICE_PORT))
    answering = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    answering.bind((address, 0))
    settings = 0
    with open(settings_file, "w") as out:
        out.write("0\n")
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        sock.settimeout(max(0.01, end - time.monotonic()))
        try:
            datagram, sender = sock.recvfrom(65536)
        except socket.timeout:
            continue
        kind = request_type(datagram)
        if kind == 6 and settings == 0:
            answering.sendto(reply, (sender[0], HOST_PORT))
        elif kind in (1, 14):
            settings += 1
            with open(settings_file, "w") as out:
                out.write(f"{settings}\n")


if __name__ == "__main__":
    main()
