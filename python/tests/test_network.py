"""Discovery (list, iterator and asyncio forms), configuration and the
responder, against fake devices in a namespace beyond two veth links."""

import asyncio
import threading
import time

import pytest

import zrcomm
from zrcomm.testing import FakeDevices

from conftest import device_record


def test_interfaces_list_the_links(device_ns):
    links = {i.name: i for i in zrcomm.interfaces()}
    assert links["zhost"].address == "198.18.0.1" and links["zhost"].prefix == 16
    assert links["zhost2"].address == "198.19.0.1" and links["zhost2"].can_broadcast
    assert links["lo"].broadcast is None


def test_discover_returns_every_device_with_every_way_it_answered(fake_devices):
    devices = zrcomm.discover(timeout=1.0)
    assert sorted(d.address for d in devices) == ["198.18.1.1", "198.18.1.2", "198.18.1.3"]
    for device in devices:
        record = fake_devices.records[device.address]
        assert device.identity == record.field14
        assert device.record.field11 == record.field11 and device.record.type == 6
        assert sorted(r.interface for r in device.reaches) == ["zhost", "zhost2"]
        assert {r.address for r in device.reaches} == {device.address}
        assert device.to_dict()["record"]["field11"] == record.field11


def test_discover_asks_only_the_addresses_given(fake_devices):
    started = time.monotonic()
    devices = zrcomm.discover(timeout=5.0, to="198.18.1.2")
    assert [d.record.field11 for d in devices] == ["dev-2"]
    # Every device asked answered, so it ended without waiting for the deadline.
    assert time.monotonic() - started < 4.0
    assert all(r.destination in ("198.18.1.2",) for r in fake_devices.requests)


def test_the_iterator_yields_each_device_as_it_first_answers(fake_devices):
    discovery = zrcomm.discover_iter(timeout=3.0, interfaces="zhost")
    started = time.monotonic()
    seen = []
    for device in discovery:
        seen.append((device.record.field11, time.monotonic() - started))
    assert sorted(name for name, _ in seen) == ["dev-1", "dev-2", "dev-3"]
    # Yielded on arrival, long before the deadline ended the discovery.
    assert seen[0][1] < 1.5 and discovery.end == "the timeout passed"
    assert [r.interface for d in discovery.devices for r in d.reaches] == ["zhost"] * 3


def test_asyncio_discovery_runs_on_the_event_loop_without_a_thread(fake_devices):
    async def main():
        ticks = 0
        threads = threading.active_count()

        async def ticker():
            nonlocal ticks
            while True:
                await asyncio.sleep(0.02)
                ticks += 1

        ticking = asyncio.create_task(ticker())
        found = [d.address async for d in zrcomm.Discovery(timeout=0.6)]
        listed = await zrcomm.discover_async(timeout=0.4, expect=3)
        ticking.cancel()
        return found, listed, ticks, threading.active_count() - threads

    found, listed, ticks, new_threads = asyncio.run(main())
    assert sorted(found) == ["198.18.1.1", "198.18.1.2", "198.18.1.3"]
    assert len(listed) == 3
    assert ticks >= 10  # the loop kept running while the discovery waited
    assert new_threads == 0


def test_configure_changes_a_member_and_confirms_it(fake_devices):
    device = next(d for d in zrcomm.discover(timeout=1.0, expect=3) if d.address == "198.18.1.2")
    result = zrcomm.configure(device, field11="renamed", field13="Lobby display", send_unread=True)
    assert result.outcome == "confirmed" and result.confirmed and result.differing == []
    assert result.sent.field04 == device.identity and result.sent.type == 1
    assert fake_devices.records["198.18.1.2"].field11 == "renamed"
    assert fake_devices.records["198.18.1.1"].field11 == "dev-1"
    # Read-modify-write: the members not named went back as the device gave them.
    assert result.sent.field07 == device.record.field07
    # Answers to the confirmation's broadcast may still come in from the others.
    again = {d.address: d for d in zrcomm.discover(timeout=1.0, to="198.18.1.2")}
    assert again["198.18.1.2"].record.field11 == "renamed"
    assert again["198.18.1.2"].record.field13 == "Lobby display"


def test_configure_tells_members_the_device_did_not_take(device_ns):
    devices = FakeDevices({"198.18.1.7": device_record(7)}, frozen={"field11"}, netns=device_ns)
    with devices:
        (device,) = zrcomm.discover(timeout=1.0, expect=1)
        result = zrcomm.configure(
            device, field11="refused", retries=0, answer_timeout=0.3, send_unread=True
        )
    assert result.outcome == "not confirmed" and not result
    assert result.differing == ["field11"] and "field11" in result.reason
    assert result.answer.field11 == "dev-7"


def test_configure_without_an_answer(device_ns):
    devices = FakeDevices({"198.18.1.8": device_record(8)}, netns=device_ns)
    with devices:
        (device,) = zrcomm.discover(timeout=1.0, expect=1)
    result = zrcomm.configure(device, field11="gone", retries=1, answer_timeout=0.2, send_unread=True)
    assert result.outcome == "no answer" and result.answer is None and result.attempts == 2


def test_a_handler_error_stops_the_responder_and_is_raised(device_ns):
    def handler(request):
        raise RuntimeError(f"broken handler for type {request.record.type}")

    responder = zrcomm.Responder(handler).start(netns=device_ns)
    zrcomm.discover(timeout=0.3)
    with pytest.raises(RuntimeError, match="broken handler for type 6"):
        responder.stop()


@pytest.mark.parametrize(
    "arguments,error,words",
    [
        ({"timeout": -1}, ValueError, "timeout"),
        ({"timeout": "3"}, TypeError, "timeout"),
        ({"interfaces": ["nosuch0"]}, ValueError, "interfaces: .*nosuch0"),
        ({"interfaces": [3]}, TypeError, "interfaces"),
        ({"to": "300.1.1.1"}, ValueError, "to: .*300.1.1.1"),
        ({"expect": 0}, ValueError, "expect"),
        ({"retries": 101}, ValueError, "retries"),
        ({"port": 70000}, ValueError, "port"),
        ({"port": True}, TypeError, "port"),
    ],
)
def test_bad_discovery_arguments_name_the_argument(device_ns, arguments, error, words):
    with pytest.raises(error, match=words):
        zrcomm.discover(**arguments)


def test_the_docstrings_name_the_ranges_the_checks_refuse():
    low, high = zrcomm._zrcomm.RETRIES
    assert f"sends after the first, {low} to {high}" in zrcomm.Discovery.__doc__
    with pytest.raises(ValueError, match="retries"):
        zrcomm.Discovery(retries=high + 1)
    assert f"the device port, {zrcomm.DEVICE_PORT}" in zrcomm.Responder.__doc__
    assert f"where replies go, {zrcomm.HOST_PORT};" in zrcomm.Responder.__doc__
    assert "{" not in zrcomm.Discovery.__doc__ + zrcomm.Responder.__doc__


@pytest.mark.parametrize(
    "changes,error,words",
    [
        ({}, ValueError, "changes"),
        ({"field99": 1}, ValueError, "field99"),
        ({"field14": b"\0" * 6}, ValueError, "field14.* is not a setting"),
        ({"field11": 5}, TypeError, "field11"),
        ({"field11": "x", "retries": 21}, ValueError, "retries"),
        ({"field11": "x", "request_type": 6}, ValueError, "request_type: 6 is no network setting"),
        ({"field11": "x"}, ValueError, "field38 is sent .* not carried by the device's information"),
        ({"name": "a\tb", "send_unread": True}, ValueError, "control character"),
        (
            {"netmask": "255.0.255.0", "send_unread": True},
            ValueError,
            "refused: field08 \\(netmask\\) 255.0.255.0 is not a netmask",
        ),
        (
            {"address": "198.18.1.2", "send_unread": True},
            ValueError,
            "already used by the device 02:5a:c6:12:01:02",
        ),
    ],
)
def test_bad_configure_arguments_name_the_argument(fake_devices, changes, error, words):
    found = zrcomm.discover(timeout=1.0, expect=3)
    device = next(d for d in found if d.address == "198.18.1.1")
    with pytest.raises(error, match=words):
        zrcomm.configure(device, others=found, **changes)
    assert fake_devices.settings == []


def test_configure_needs_a_device():
    with pytest.raises(TypeError, match="device: needs a zrcomm.Device"):
        zrcomm.configure("198.18.1.1", field11="x")


def test_a_device_in_another_subnet_is_changed_by_role_and_confirmed(
    fake_devices, narrow_first_link
):
    found = zrcomm.discover(timeout=1.0, interfaces="zhost", expect=3)
    device = next(d for d in found if d.address == "198.18.1.2")
    result = zrcomm.configure(device, name="lab-two", netmask="255.255.0.0", send_unread=True)
    assert result.outcome == "confirmed", result.reason
    assert result.attempts == 1 and result.answers == 1
    assert result.answered_from.address == "198.18.1.2"
    assert result.answered_from.interface == "zhost"
    assert result.unconfirmed == ["field38"]
    assert fake_devices.records["198.18.1.2"].field11 == "lab-two"
    assert fake_devices.records["198.18.1.1"].field11 == "dev-1"


def test_asyncio_configuration_runs_on_the_event_loop_without_a_thread(fake_devices):
    found = zrcomm.discover(timeout=1.0, expect=3)
    device = next(d for d in found if d.address == "198.18.1.3")

    async def main():
        ticks = 0
        threads = threading.active_count()

        async def tick():
            nonlocal ticks
            while True:
                ticks += 1
                await asyncio.sleep(0.001)

        ticker = asyncio.ensure_future(tick())
        result = await zrcomm.configure_async(device, name="async-three", send_unread=True)
        ticker.cancel()
        return result, threading.active_count() - threads, ticks

    result, new_threads, ticks = asyncio.run(main())
    assert result.outcome == "confirmed", result.reason
    assert fake_devices.records["198.18.1.3"].field11 == "async-three"
    assert new_threads == 0
    assert ticks >= 1


def test_roles_and_identity_text_come_from_the_library():
    assert {r.name: r.member for r in zrcomm.roles()} == {
        "identity": "field14",
        "addressee": "field04",
        "address": "field07",
        "netmask": "field08",
        "gateway": "field09",
        "gateway2": "field10",
        "name": "field11",
    }
    assert zrcomm.parse_identity("02:5A:c6:12:01:05") == bytes.fromhex("025ac6120105")
    assert zrcomm.identity_text(bytes.fromhex("025ac6120105")) == "02:5a:c6:12:01:05"
    for wrong in ("02:5a:c6:12:01:0", "02:5a:c6:12:01:05:", "025ac6120105", "02:5a:c6:12:01:0g"):
        with pytest.raises(ValueError, match="the identity"):
            zrcomm.parse_identity(wrong)


def test_discoveries_share_the_reply_port_unless_one_asks_for_it_alone(fake_devices):
    holder = zrcomm.Discovery(timeout=1.0)
    iterated = iter(holder)
    first = next(iterated)
    # Another discovery joins the holder and hears every device too...
    joined = zrcomm.discover(timeout=1.0)
    assert sorted(d.address for d in joined) == ["198.18.1.1", "198.18.1.2", "198.18.1.3"]
    # ...while one that wants the port to itself is refused, naming it.
    with pytest.raises(zrcomm.Error, match="19998"):
        zrcomm.discover(timeout=1.0, share_port=False)
    with pytest.raises(TypeError, match="share_port"):
        zrcomm.Discovery(share_port=1)
    rest = list(iterated)
    assert sorted(d.address for d in [first, *rest]) == ["198.18.1.1", "198.18.1.2", "198.18.1.3"]
