"""Shared fixtures: the device namespace that netns_veth_run.sh made, fake
devices served in it, and the C++ sample composer."""

import os
import subprocess

import pytest

import zrcomm
from zrcomm.testing import FakeDevices

#: The interpreter that the tests and their child interpreters run on.
PYTHON = os.environ.get("ZRTEST_PYTHON", "/usr/bin/python3")


def why_not_in_test_namespace() -> str:
    """Empty when this process runs in the network namespace that the test
    harness made for it and named in ZRTEST_NETNS; otherwise why not. What is
    in sight cannot decide: a container's eth0 is a veth with a default route,
    as the links of the namespaces the tests make are."""
    marker = os.environ.get("ZRTEST_NETNS", "")
    if not marker:
        return "no test harness made this namespace (ZRTEST_NETNS is not set)"
    try:
        own = os.readlink("/proc/self/ns/net")
    except OSError:
        return "the network namespace of this process cannot be read"
    if own != marker:
        return f"this network namespace ({own}) is not the one the harness made ({marker})"
    try:
        if own == os.readlink("/proc/1/ns/net"):
            return "this is the network namespace of the machine's init"
    except OSError:
        pass
    return ""


@pytest.fixture
def device_ns():
    """The namespace of the fake devices, beyond two veth links. The tests
    that use it send: outside a private namespace the run stops."""
    name = os.environ.get("ZRTEST_DEVICE_NS")
    if not name:
        pytest.skip("needs the namespaces of netns_veth_run.sh")
    why = why_not_in_test_namespace()
    if why:
        pytest.exit(
            "these tests send datagrams and must run in a private network namespace that "
            f"a test harness made for them, and {why}: "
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


@pytest.fixture
def narrow_first_link():
    """The first link's subnet narrowed to 198.18.0.0/24, so that the fake
    devices of 198.18.1.0/24 are in another subnet with no route to them."""
    subprocess.run(["ip", "addr", "del", "198.18.0.1/16", "dev", "zhost"], check=True)
    subprocess.run(["ip", "addr", "add", "198.18.0.1/24", "dev", "zhost"], check=True)
    try:
        yield
    finally:
        subprocess.run(["ip", "addr", "del", "198.18.0.1/24", "dev", "zhost"], check=True)
        subprocess.run(["ip", "addr", "add", "198.18.0.1/16", "dev", "zhost"], check=True)
