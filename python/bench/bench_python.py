"""Benchmarks of the Python module (python/bench/run.sh runs them).

    bench_python.py decode REPETITIONS              time per decode() of an
        information reply, and per struct.unpack of as many bytes: the floor
        of any decoder written in Python
    bench_python.py devices COUNT BASE SPREAD       fake devices at COUNT
        consecutive addresses from BASE, answering each information request
        from all of them within SPREAD seconds (run in the device namespace)
    bench_python.py discover COUNT TIMEOUT          one discovery from Python
        that keeps every device; prints "DEVICES SECONDS"

decode prints the rows of its comparison in the form of Google
Benchmark's aggregates (median, min, max of the rounds' ratios), for
bench/ratio_table; ratio_rows() makes them, for run.sh too.
"""

import ipaddress
import json
import statistics
import struct
import sys
import time
import timeit

import zrcomm


def information_reply() -> bytes:
    """A type-6 answer with every member of its layout filled."""
    record = zrcomm.Record(type=6)
    rows = {f.id: f for f in zrcomm.fields() if f.scope == "request" and f.member}
    for field_id in zrcomm.header_fields() + zrcomm.layout(6).body:
        field = rows.get(field_id)
        if field is None or field.member == "type":
            continue
        if field.python_type == "int":
            value = 1 if field.encoding.startswith("flag") else 100000 + field_id
        elif field.python_type == "bytes":
            value = bytes((field_id + i) & 0xFF for i in range(field.size))
        else:
            value = f"{field.member} of a device"[: field.size]
        setattr(record, field.member, value)
    return zrcomm.encode(record)


def ratio_rows(name, family, ours, theirs, extra=None):
    """The median, min and max rows of the comparison `name` ("X@Y"): ours
    and theirs are each round's times in ns, and a round's ratio is ours /
    theirs."""
    ratios = [o / t for o, t in zip(ours, theirs) if t > 0]
    rows = []
    for statistic, ratio in (("median", statistics.median(ratios)), ("min", min(ratios)),
                             ("max", max(ratios))):
        row = dict(extra or {}) if statistic == "median" else {}
        row.update({
            "name": f"{name}_{statistic}", "run_name": name, "run_type": "aggregate",
            "aggregate_name": statistic, "real_time": statistics.median(ours),
            "time_unit": "ns", "ours_ns": statistics.median(ours),
            "theirs_ns": statistics.median(theirs), "time_ratio": ratio,
            "repetitions": len(ratios), "family_index": family,
            "per_family_instance_index": 0,
        })
        rows.append(row)
    return rows


def bench_decode(repetitions: int) -> None:
    datagram = information_reply()
    floor = struct.Struct(f"{len(datagram)}B")
    sides = [lambda: zrcomm.decode(datagram), lambda: floor.unpack(datagram)]
    # A round of about a tenth of a second per side, in slices of 5,000
    # calls taken in turn, so that both sides meet the machine in the same
    # state; which goes first alternates from slice to slice.
    slices, number = 20, 5000
    for call in sides:  # warmed up before the first round
        timeit.timeit(call, number=number)
    ours, theirs = [], []
    for _ in range(repetitions):
        spent = [0.0, 0.0]
        for slice_ in range(slices):
            for side in (0, 1) if slice_ % 2 == 0 else (1, 0):
                spent[side] += timeit.timeit(sides[side], number=number)
        ours.append(spent[0] / (slices * number) * 1e9)
        theirs.append(spent[1] / (slices * number) * 1e9)
    rows = ratio_rows("python:decode_info_reply@baseline", 900, ours, theirs,
                      {"bytes": len(datagram)})
    json.dump({"benchmarks": rows}, sys.stdout)
    print()


def serve_devices(count: int, base: str, spread: float) -> None:
    first = ipaddress.IPv4Address(base)
    replies = []
    for n in range(count):
        record = zrcomm.Record(
            type=6, field14=b"\x02\x5a" + (n + 1).to_bytes(4, "big"), field11=f"sim-{n + 1}"
        )
        replies.append((str(first + n), zrcomm.encode(record)))

    def handler(request):
        if request.accepted and request.record.type == 6:
            return replies
        return None

    responder = zrcomm.Responder(handler, spread=spread)
    responder.open()
    print("ready", flush=True)
    responder.run(duration=600)


def discover(count: int, timeout: float) -> None:
    started = time.monotonic()
    devices = zrcomm.discover(timeout=timeout, expect=count, retries=0)
    took = time.monotonic() - started
    assert len({d.identity for d in devices}) == len(devices)
    print(len(devices), f"{took:.6f}")


def main() -> None:
    mode = sys.argv[1]
    if mode == "decode":
        bench_decode(int(sys.argv[2]))
    elif mode == "devices":
        serve_devices(int(sys.argv[2]), sys.argv[3], float(sys.argv[4]))
    elif mode == "discover":
        discover(int(sys.argv[2]), float(sys.argv[3]))
    else:
        sys.exit(f"bench_python.py: unknown mode {mode}")


if __name__ == "__main__":
    main()
