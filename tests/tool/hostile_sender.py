"""A hostile peer on the wire, for the tool's end-to-end tests: sends
malformed, oversized and channel-padded datagrams, and any datagram given in
hex, from a plain UDP socket. Every send is bounded in count and in time.

    hostile_sender.py send ADDRESS HEX           one datagram
    hostile_sender.py malformed ADDRESS HEX      one of each malformed kind,
                                                 made from the valid request HEX
    hostile_sender.py flood ADDRESS HEX COUNT SECONDS
                                                 COUNT of them in turn, every
                                                 other one channel-padded to
                                                 32767 bytes, for at most
                                                 SECONDS
    hostile_sender.py padded-replies ADDRESS PORT COUNT HEX
                                                 COUNT copies of the reply HEX
                                                 padded to 32767 bytes with
                                                 six-byte fields 25, each with
                                                 an identity of its own
                                                 (when it has a field 14)
    hostile_sender.py fresh-replies ADDRESS PORT COUNT SECONDS HEX
                                                 COUNT copies of the reply HEX
                                                 as they are, each with an
                                                 identity of its own, spread
                                                 over SECONDS

Prints the number of datagrams sent. ADDRESS may be a broadcast address.
"""

import socket
import sys
import time

MAGIC = bytes([0x01, 0x02, 0x01, 0x02]) + b"KaRu"
DEVICE_PORT = 19999
CHECKSUM_ID = 34
CHANNEL_CLOSE_ID = 25
LARGEST = 32767


def fields_of(datagram: bytes) -> bytes:
    """The fields between the magic and the checksum field."""
    assert datagram[: len(MAGIC)] == MAGIC and datagram[-3] == CHECKSUM_ID
    return datagram[len(MAGIC) : -3]


def field(field_id: int, data: bytes) -> bytes:
    return bytes([field_id, len(data)]) + data


def with_checksum(fields: bytes) -> bytes:
    total = 0
    for byte in fields:
        total ^= byte
    return MAGIC + fields + field(CHECKSUM_ID, bytes([total]))


def padded(fields: bytes, size: int) -> bytes:
    """The fields followed by six-byte fields 25 (a channel's close, four
    bytes of value) up to size bytes in all."""
    count = (size - len(MAGIC) - len(fields) - 3) // 6
    return with_checksum(fields + field(CHANNEL_CLOSE_ID, b"\x00" * 4) * count)


def with_identity(fields: bytes, identity: bytes) -> bytes:
    """The fields with field 14's six bytes replaced; unchanged without one
    (a type whose body has no identity)."""
    at = 0
    while at < len(fields):
        if fields[at] == 14 and fields[at + 1] == 6:
            return fields[: at + 2] + identity + fields[at + 8 :]
        at += 2 + fields[at + 1]
    return fields


def malformed(valid: bytes) -> list:
    fields = fields_of(valid)
    return [
        b"",  # nothing at all
        MAGIC,  # the magic alone
        b"\x00" * 8 + fields,  # another magic
        MAGIC + fields[:-1],  # a field cut short
        with_checksum(fields)[:-1] + bytes([valid[-1] ^ 0xFF]),  # a wrong checksum
        MAGIC + fields + field(CHECKSUM_ID, b"\x00\x00"),  # a checksum of two bytes
        with_checksum(field(1, b"\x00\x00\x00")),  # a type of three bytes
        padded(fields, LARGEST),  # channel fields in a type without channels
        MAGIC + fields + b"\x00" * (33000 - len(MAGIC) - len(fields)),  # longer than any may be
        bytes(range(256)) * 4,  # noise
    ]


def sender() -> socket.socket:
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
    return sock


def main(argv: list) -> int:
    command, address = argv[1], argv[2]
    sock = sender()
    sent = 0
    if command == "send":
        sock.sendto(bytes.fromhex(argv[3]), (address, DEVICE_PORT))
        sent = 1
    elif command in ("malformed", "flood"):
        kinds = malformed(bytes.fromhex(argv[3]))
        if command == "flood":
            heavy = padded(fields_of(bytes.fromhex(argv[3])), LARGEST)
            kinds = [each for kind in kinds for each in (kind, heavy)]
        count = len(kinds) if command == "malformed" else int(argv[4])
        deadline = time.monotonic() + (float(argv[5]) if command == "flood" else 10.0)
        while sent < count and time.monotonic() < deadline:
            try:
                sock.sendto(kinds[sent % len(kinds)], (address, DEVICE_PORT))
            except OSError:
                time.sleep(0.001)  # the socket's buffer is full
                continue
            sent += 1
    elif command == "padded-replies":
        port, count = int(argv[3]), int(argv[4])
        reply = fields_of(bytes.fromhex(argv[5]))
        deadline = time.monotonic() + 30.0
        while sent < count and time.monotonic() < deadline:
            identity = bytes([0x02, 0xEE]) + sent.to_bytes(4, "big")
            try:
                sock.sendto(padded(with_identity(reply, identity), LARGEST), (address, port))
            except OSError:
                time.sleep(0.001)
                continue
            sent += 1
    elif command == "fresh-replies":
        port, count, seconds = int(argv[3]), int(argv[4]), float(argv[5])
        reply = fields_of(bytes.fromhex(argv[6]))
        started = time.monotonic()
        while sent < count and time.monotonic() < started + seconds + 10.0:
            # Evenly over the time given.
            ahead = started + seconds * sent / count - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)
            identity = bytes([0x02, 0xEE]) + sent.to_bytes(4, "big")
            try:
                sock.sendto(with_checksum(with_identity(reply, identity)), (address, port))
            except OSError:
                time.sleep(0.001)
                continue
            sent += 1
    else:
        print(__doc__, file=sys.stderr)
        return 2
    print(sent)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
