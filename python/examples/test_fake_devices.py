"""A pytest fixture with fake devices, for a program's own tests.

The fake devices answer at local addresses; run the tests in a private
network namespace of their own so that nothing leaves the machine and the
device port is free, for instance as root with

    unshare --net sh -c 'ip link set lo up && python3 -m pytest test_fake_devices.py'
"""

import pytest

import zrcomm
from zrcomm.testing import FakeDevices

DEVICES = {
    "127.0.0.2": zrcomm.Record(field14=bytes.fromhex("025a00000002"), field11="hall"),
    "127.0.0.3": zrcomm.Record(field14=bytes.fromhex("025a00000003"), field11="door"),
}


@pytest.fixture
def devices():
    """Two fake devices, answering for the length of one test."""
    with FakeDevices(DEVICES) as fake:
        yield fake


def test_finds_both_devices(devices):
    found = zrcomm.discover(timeout=1.0, to=list(DEVICES))
    assert sorted(d.record.field11 for d in found) == ["door", "hall"]


def test_renames_a_device(devices):
    (hall,) = zrcomm.discover(timeout=1.0, to="127.0.0.2")
    assert zrcomm.configure(hall, name="lobby", send_unread=True).confirmed
    assert devices.records["127.0.0.2"].field11 == "lobby"
