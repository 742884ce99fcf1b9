"""Many devices at once, against fake devices beyond two veth links: the
library's address conflicts of what discover() found."""

import zrcomm
from conftest import device_record
from zrcomm.testing import FakeDevices


def test_conflicts_mark_a_shared_address_and_one_outside_every_subnet(device_ns):
    records = {
        "198.18.1.11": device_record(11),
        "198.18.1.12": device_record(12, field07="198.18.1.11"),  # device 11's address
        "198.18.1.13": device_record(13, field07="198.20.0.13"),  # outside both links
        "198.18.1.14": device_record(14),
    }
    with FakeDevices(records, netns=device_ns):
        devices = zrcomm.discover(timeout=1.0, expect=4)
    assert len(devices) == 4
    found = {d.address: c for d, c in zip(devices, zrcomm.conflicts(devices))}
    assert found["198.18.1.11"]["shared_with"] == ["02:5a:c6:12:01:0c"]
    assert found["198.18.1.12"]["shared_with"] == ["02:5a:c6:12:01:0b"]
    assert found["198.18.1.12"]["address"] == "198.18.1.11"
    assert not found["198.18.1.11"]["outside_subnet"]
    assert found["198.18.1.13"]["outside_subnet"] and found["198.18.1.13"]["shared_with"] == []
    assert found["198.18.1.13"]["link"].split()[0] in ("zhost", "zhost2")
    assert found["198.18.1.14"] == {
        "address": "198.18.1.14",
        "shared_with": [],
        "outside_subnet": False,
        "link": found["198.18.1.14"]["link"],
    }
    assert found["198.18.1.14"]["link"] is not None
