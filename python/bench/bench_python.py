"""Benchmarks of the Python module (python/bench/run.sh runs them).

    bench_python.py decode REPETITIONS              time per decode() of an
        information reply, and per struct.unpack of as many bytes: the floor
        of any decoder written in Python
    bench_python.py devices COUNT BASE SPREAD       fake devices at COUNT
        consecutive addresses from BASE, answering each information request
        from all of them within SPREAD seconds (run in the device namespace)
    bench_python.py discover COUNT TIMEOUT          one discovery from Python
        that keeps every device; prints "DEVICES SECONDS"

decode prints one JSON row per case, in the form of Google Benchmark's
median aggregates, for bench/ratio_table.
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


def bench_decode(repetitions: int) -> None:
    datagram = information_reply()
    floor = struct.Struct(f"{len(datagram)}B")
    cases = {
        "python:decode_info_reply": lambda: zrcomm.decode(datagram),
        "python:decode_info_reply@baseline": lambda: floor.unpack(datagram),
    }
    times = {name: [] for name in cases}
    number = 20000
    for _ in range(repetitions):  # interleaved, as the other benchmarks run
        for name, call in cases.items():
            times[name].append(timeit.timeit(call, number=number) / number * 1e9)
    rows = []
    for index, (name, samples) in enumerate(times.items()):
        rows.append({
            "name": name + "_median", "run_name": name, "run_type": "aggregate",
            "aggregate_name": "median", "real_time": statistics.median(samples),
            "time_unit": "ns", "bytes": len(datagram),
            "family_index": 900 + index, "per_family_instance_index": 0,
        })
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
