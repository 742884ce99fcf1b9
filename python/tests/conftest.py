"""Shared fixtures: the device namespace that netns_veth_run.sh made, fake
devices served in it, and the C++ sample composer."""

import os
import subprocess

import pytest

import zrcomm
from zrcomm.testing import FakeDevices

#: The interpreter that the tests and their child interpreters run on.
PYTHON = os.environ.get("ZRTEST_PYTHON", "/usr/bin/python3")


def foreign_links() -> list:
    """The network interfaces in sight that are neither loopback nor veth:
    none in the namespaces that the tests make, the real links elsewhere."""
    listed = subprocess.run(["ip", "-d", "-o", "link", "show"], capture_output=True, text=True)
    if listed.returncode != 0:
        return ["(ip link failed)"]
    foreign = []
    for line in listed.stdout.splitlines():
        name = line.split(": ", 2)[1].split("@")[0]
        if name != "lo" and " veth " not in line:
            foreign.append(name)
    return foreign


@pytest.fixture
def device_ns():
    """The namespace of the fake devices, beyond two veth links. The tests
    that use it send: outside a private namespace the run stops."""
    name = os.environ.get("ZRTEST_DEVICE_NS")
    if not name:
        pytest.skip("needs the namespaces of netns_veth_run.sh")
    foreign = foreign_links()
    if foreign:
        pytest.exit(
            "these tests send datagrams and must run in a private network namespace that "
            f"holds only loopback and veth links, and this one also has {', '.join(foreign)}: "
            "run them through ctest, or as root with python/tests/netns_veth_run.sh",
            returncode=2,
        )
    return name


def device_record(number: int, **members) -> zrcomm.Record:
    """A device's information record: identity 02:5a:c6:12:01:NN and a name."""
    record = zrcomm.Record(
        type=6,
        field14=bytes([0x02, 0x5A, 0xC6, 0x12, 0x01, number]),
        field11=f"dev-{number}",
        field07=f"198.18.1.{number}",
        field08="255.255.0.0",
        field15=number,
    )
    for member, value in members.items():
        setattr(record, member, value)
    return record


@pytest.fixture
def fake_devices(device_ns):
    """Three fake devices at 198.18.1.1 to .3 in the device namespace."""
    devices = FakeDevices(
        {f"198.18.1.{n}": device_record(n) for n in (1, 2, 3)}, netns=device_ns
    )
    with devices:
        yield devices


@pytest.fixture(scope="session")
def composed_samples():
    """type -> the datagram that the C++ library composed for the pattern."""
    program = os.environ.get("ZRTEST_COMPOSE_SAMPLES")
    if not program:
        pytest.skip("needs ZRTEST_COMPOSE_SAMPLES, the C++ sample composer")
    lines = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    return {int(t): bytes.fromhex(h) for t, h in (line.split() for line in lines.splitlines())}
