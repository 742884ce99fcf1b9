"""Many devices at once, against fake devices beyond two veth links: the
library's address conflicts of what discover() found."""

import json

import pytest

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


def test_configure_many_checks_the_whole_plan_then_configures_each_and_logs_it(device_ns, tmp_path):
    records = {f"198.18.1.{n}": device_record(n) for n in (21, 22, 23, 24)}
    with FakeDevices(records, netns=device_ns) as fakes:
        devices = sorted(zrcomm.discover(timeout=1.0, expect=4), key=lambda d: d.address)
        log = tmp_path / "state" / "changes.jsonl"
        # An address another device has, one given twice, a netmask that is no mask:
        # refused together, and nothing is sent.
        bad = [
            (devices[0], {"address": "198.18.1.24"}),
            (devices[1], {"address": "198.18.9.9", "name": "b"}),
            (devices[2], {"address": "198.18.9.9", "netmask": "255.0.255.0"}),
        ]
        with pytest.raises(ValueError) as refused:
            zrcomm.configure_many(bad, seen=devices, log=log, send_unread=True)
        words = str(refused.value)
        assert "nothing was sent" in words
        assert "change 1: the address 198.18.1.24 is already that of the device 02:5a:c6:12:01:18" in words
        assert "change 3: the address 198.18.9.9 is also given by change 2" in words
        assert "change 3:" in words and "255.0.255.0" in words
        assert not log.exists()
        assert fakes.records["198.18.1.22"].field11 == "dev-22"

        plan = [(d, {"address": f"198.18.2.{n}", "name": f"rack-{n}"}) for n, d in enumerate(devices, 1)]
        seen_results = []
        results = zrcomm.configure_many(
            plan, seen=devices, log=log, program="commissioner", send_unread=True,
            on_result=lambda device, result: seen_results.append((device.address, result.outcome)))
    assert [r.outcome for r in results] == ["confirmed"] * 4
    assert seen_results == [(d.address, "confirmed") for d in devices]
    assert fakes.records["198.18.1.23"].field07 == bytes([198, 18, 2, 3])
    assert fakes.records["198.18.1.23"].field11 == "rack-3"
    lines = [json.loads(line) for line in log.read_text().splitlines()]
    assert [line["program"] for line in lines] == ["commissioner"] * 4
    assert [line["identity"] for line in lines] == [zrcomm.identity_text(d.identity) for d in devices]
    assert lines[0]["changes"][0] == {
        "member": "field07", "role": "address", "before": "198.18.1.21", "after": "198.18.2.1"}
    assert all(line["outcome"] == "confirmed" for line in lines)
