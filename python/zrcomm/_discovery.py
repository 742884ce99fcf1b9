"""Discovery in its three forms (blocking, iterator, asyncio), configuration
and the device side, over the extension's cores. The arguments are checked
here, so that a bad one is a TypeError or ValueError that names it."""

from __future__ import annotations

import asyncio
import ctypes
import os
import threading
from typing import AsyncIterator, Callable, Iterable, Iterator, Mapping, Optional, Sequence, Union

from . import _zrcomm
from ._zrcomm import ConfigureResult, Device, Record, Request

#: The port devices listen on.
DEVICE_PORT: int = _zrcomm.DEVICE_PORT
#: The port devices reply to, by this project's convention.
HOST_PORT: int = _zrcomm.HOST_PORT

Addresses = Union[None, str, Sequence[str]]
Replies = Optional[Iterable["tuple[str, Union[Record, bytes]]"]]


def _integer(name: str, value: object, low: int, high: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name}: needs an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name}: must be {low} to {high}, not {value}")
    return value


def _seconds(name: str, value: object, low: float, high: float) -> int:
    """Seconds as whole milliseconds."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name}: needs a number of seconds, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{name}: must be {low} to {high} seconds, not {value}")
    return max(1, round(value * 1000)) if value > 0 else 0


def _in_seconds(range_ms: tuple) -> tuple:
    """A range of the library's in milliseconds as seconds, each bound whole
    where it is: (1, 3600000) is (0.001, 3600)."""
    return tuple(ms // 1000 if ms % 1000 == 0 else ms / 1000 for ms in range_ms)


def _with_limits(documented: type) -> type:
    """Fills the ports and ranges into a class's docstring from the library's
    data, so that it names what the checks refuse."""
    if documented.__doc__:
        timeout = _in_seconds(_zrcomm.DISCOVERY_TIMEOUT_MS)
        spread = _in_seconds(_zrcomm.RESPONDER_SPREAD_MS)
        documented.__doc__ = documented.__doc__.format(
            timeout=f"{timeout[0]} to {timeout[1]}",
            retries="{} to {}".format(*_zrcomm.RETRIES),
            spread=f"{spread[0]} to {spread[1]}",
            host_port=HOST_PORT,
            device_port=DEVICE_PORT,
        )
    return documented


def _texts(name: str, value: Addresses) -> Optional[list]:
    if value is None:
        return None
    if isinstance(value, str):
        return [value]
    if not isinstance(value, (list, tuple)):
        raise TypeError(f"{name}: needs a str or a list of str, not {type(value).__name__}")
    for item in value:
        if not isinstance(item, str):
            raise TypeError(f"{name}: needs str items, not {type(item).__name__}")
    return list(value)


@_with_limits
class Discovery:
    """One discovery: asks every device for its information and lists each
    device once, by its identity.

    Iterate over it to get each device as it first answers (a blocking
    iterator), use ``async for`` inside an asyncio program (the event loop
    watches the discovery's socket with ``loop.add_reader``; no thread), or
    call run() / run_async() for the whole list. Afterwards ``devices``
    holds every device with every way it answered, and ``end`` says why the
    discovery ended. A Ctrl-C interrupts a blocking wait within about 50 ms
    with KeyboardInterrupt.

    Arguments:
      timeout     seconds until the discovery ends, {timeout}
      interfaces  interface names or local addresses to broadcast from;
                  None: every interface that is up and can broadcast
      to          device addresses to ask directly; with `to` and no
                  `interfaces` nothing is broadcast
      expect      end as soon as this many devices answered; None: never
      retries     sends after the first, {retries}
      port        the local port the answers arrive at. Devices answer
                  {host_port} whatever port a request leaves from, so another
                  port hears only peers told to answer there, and 0 (a
                  free port of this discovery's own) only peers that answer
                  the port a request came from (a Responder with
                  reply_port=0). Other programs on the host may use {host_port}
                  at the same time: each receives every answer
      share_port  False: hold the port alone, failing when another program
                  has it, and let no other program join
    """

    def __init__(
        self,
        timeout: float = 3.0,
        interfaces: Addresses = None,
        to: Addresses = None,
        expect: Optional[int] = None,
        retries: int = 2,
        port: int = HOST_PORT,
        *,
        share_port: bool = True,
    ) -> None:
        timeout_ms = _seconds("timeout", timeout, *_in_seconds(_zrcomm.DISCOVERY_TIMEOUT_MS))
        if not isinstance(share_port, bool):
            raise TypeError(f"share_port: needs a bool, not {type(share_port).__name__}")
        names = _texts("interfaces", interfaces)
        targets = _texts("to", to)
        if expect is not None:
            _integer("expect", expect, 1, 2**31 - 1)
        _integer("retries", retries, *_zrcomm.RETRIES)
        _integer("port", port, *_zrcomm.ENDPOINT_PORTS)
        broadcast = targets is None or bool(names)
        self._core = _zrcomm._Discovery(
            timeout_ms,
            names,
            targets,
            -1 if expect is None else expect,
            retries,
            port,
            broadcast,
            share_port,
        )
        self._devices: Optional[list] = None

    def __iter__(self) -> Iterator[Device]:
        """Each device as it first answers, until the discovery ends."""
        try:
            while True:
                yield from self._core.wait()
                if self._core.done:
                    return
        finally:
            self._finish()

    def __aiter__(self) -> AsyncIterator[Device]:
        """Each device as it first answers, from the running event loop."""
        return self._steps()

    def run(self) -> list:
        """Blocks until the discovery ends; every device found."""
        try:
            self._core.run()
        finally:
            self._finish()
        return self.devices

    async def run_async(self) -> list:
        """Awaits the end of the discovery; every device found."""
        async for _ in self:
            pass
        return self.devices

    def cancel(self) -> None:
        """Ends the discovery at its next step; from any thread."""
        self._core.cancel()

    @property
    def devices(self) -> list:
        """Every device found so far, in the order first seen."""
        return self._devices if self._devices is not None else self._core.devices()

    @property
    def end(self) -> str:
        """Why it ended: "the timeout passed", "the expected devices answered", ..."""
        return self._core.end

    @property
    def sends_made(self) -> int:
        """How many requests went out."""
        return self._core.sends_made

    async def _steps(self) -> AsyncIterator[Device]:
        loop = asyncio.get_running_loop()
        core = self._core
        core.start()
        ready = asyncio.Event()
        descriptors = core.descriptors()
        for fd in descriptors:
            loop.add_reader(fd, ready.set)
        try:
            while not core.done:
                wait_ms = core.timeout_ms()
                if wait_ms != 0:
                    timer = loop.call_later(wait_ms / 1000, ready.set)
                    try:
                        await ready.wait()
                    finally:
                        timer.cancel()
                ready.clear()
                for device in core.step():
                    yield device
        finally:
            for fd in descriptors:
                loop.remove_reader(fd)
            self._finish()

    def _finish(self) -> None:
        if self._devices is not None:
            return
        if not self._core.done:
            self._core.cancel()
        self._devices = self._core.devices()
        self._core.close()


def discover(
    timeout: float = 3.0,
    interfaces: Addresses = None,
    to: Addresses = None,
    expect: Optional[int] = None,
    retries: int = 2,
    port: int = HOST_PORT,
    *,
    share_port: bool = True,
) -> list:
    """Discovers devices and returns them all (list of Device), each with its
    latest record and every address and interface it answered from. Blocks
    for at most `timeout` seconds, with the GIL released. See Discovery for
    the arguments."""
    return Discovery(timeout, interfaces, to, expect, retries, port, share_port=share_port).run()


def discover_iter(
    timeout: float = 3.0,
    interfaces: Addresses = None,
    to: Addresses = None,
    expect: Optional[int] = None,
    retries: int = 2,
    port: int = HOST_PORT,
    *,
    share_port: bool = True,
) -> Discovery:
    """A discovery to iterate over: each device is yielded as it first
    answers. The returned Discovery's ``devices`` has them all, with every
    way each answered, once the iteration is over."""
    return Discovery(timeout, interfaces, to, expect, retries, port, share_port=share_port)


async def discover_async(
    timeout: float = 3.0,
    interfaces: Addresses = None,
    to: Addresses = None,
    expect: Optional[int] = None,
    retries: int = 2,
    port: int = HOST_PORT,
    *,
    share_port: bool = True,
) -> list:
    """discover() for an asyncio program: runs on the event loop, which
    watches the discovery's socket (loop.add_reader), without a thread."""
    discovery = Discovery(timeout, interfaces, to, expect, retries, port, share_port=share_port)
    return await discovery.run_async()


def _configuration(
    device: Device,
    request_type: int,
    retries: int,
    answer_timeout: float,
    port: int,
    send_unread: bool,
    force: bool,
    others: Optional[Sequence[Device]],
    changes: dict,
) -> "_zrcomm._Configuration":
    if not isinstance(device, Device):
        raise TypeError(f"device: needs a zrcomm.Device, not {type(device).__name__}")
    if not changes:
        raise ValueError("changes: name at least one member to change, as member=value")
    _integer("request_type", request_type, 0, 2**31 - 1)
    if request_type not in _zrcomm.NETWORK_SETTING_TYPES:
        raise ValueError(
            f"request_type: {request_type} is no network setting; only "
            f"{' and '.join(map(str, _zrcomm.NETWORK_SETTING_TYPES))} are"
        )
    _integer("retries", retries, *_zrcomm.CONFIGURE_RETRIES)
    answer_ms = _seconds(
        "answer_timeout", answer_timeout, *_in_seconds(_zrcomm.CONFIGURE_ANSWER_MS)
    )
    _integer("port", port, *_zrcomm.ENDPOINT_PORTS)
    for name, flag in (("send_unread", send_unread), ("force", force)):
        if not isinstance(flag, bool):
            raise TypeError(f"{name}: needs a bool, not {type(flag).__name__}")
    if others is not None:
        others = list(others)
        for other in others:
            if not isinstance(other, Device):
                raise TypeError(f"others: needs zrcomm.Device items, not {type(other).__name__}")
    return _zrcomm._Configuration(
        device, changes, request_type, retries, answer_ms, port, send_unread, force, others
    )


def configure(
    device: Device,
    *,
    request_type: int = 1,
    retries: int = 2,
    answer_timeout: float = 1.0,
    port: int = HOST_PORT,
    send_unread: bool = False,
    force: bool = False,
    others: Optional[Sequence[Device]] = None,
    **changes: object,
) -> ConfigureResult:
    """Changes members of one discovered device's network settings, by
    member or role name (``configure(device, name="lobby",
    netmask="255.255.255.0")``, or ``field11=...``): sends the device its own
    record with only those members changed (read-modify-write), out of the
    interface it answered on, and asks it again there to confirm, wherever
    its address is.

    Returns a ConfigureResult whose outcome is "confirmed", "not confirmed"
    (``differing`` names the members the device did not take), "no answer",
    or "sent, not confirmed" (a send or receive failed after the setting
    left: the device may have applied it). An attempt ends as soon as the
    device answers; only one without an answer waits `answer_timeout`.

    Raises ValueError, and sends nothing, for: a member that is not a
    setting of `request_type` (1, or 14 for the other form; any other type
    is a ValueError too), a setting the check refuses (a netmask that is no
    mask, an address no device may have, a text with control characters;
    with the reason), one it warns about unless `force` (a gateway or an
    address outside the subnet, an address that the host or one of `others`
    has), and field38 (sent by a setting, never reported by devices) unless
    it is named or `send_unread` says to send the discovered record's value.
    zrcomm.Error when nothing could be sent. Ctrl-C stops it at once, with
    no further attempt, and raises KeyboardInterrupt. Blocks, with the GIL
    released, for at most (1 + retries) * answer_timeout seconds.
    """
    core = _configuration(
        device, request_type, retries, answer_timeout, port, send_unread, force, others, changes
    )
    try:
        core.run()
        return core.result()
    finally:
        core.close()


async def configure_async(
    device: Device,
    *,
    request_type: int = 1,
    retries: int = 2,
    answer_timeout: float = 1.0,
    port: int = HOST_PORT,
    send_unread: bool = False,
    force: bool = False,
    others: Optional[Sequence[Device]] = None,
    **changes: object,
) -> ConfigureResult:
    """configure() for an asyncio program: runs on the event loop, which
    watches the configuration's socket (loop.add_reader), without a thread.
    Cancelling the task stops the configuration with no further attempt."""
    core = _configuration(
        device, request_type, retries, answer_timeout, port, send_unread, force, others, changes
    )
    loop = asyncio.get_running_loop()
    ready = asyncio.Event()
    descriptors = core.descriptors()
    try:
        core.start()
        for fd in descriptors:
            loop.add_reader(fd, ready.set)
        while not core.done:
            wait_ms = core.timeout_ms()
            if wait_ms != 0:
                timer = loop.call_later(wait_ms / 1000, ready.set)
                try:
                    await ready.wait()
                finally:
                    timer.cancel()
            ready.clear()
            core.step()
        return core.result()
    finally:
        for fd in descriptors:
            loop.remove_reader(fd)
        if not core.done:
            core.cancel()
            core.step()
        core.close()


def _change_log(log: object) -> "Optional[_zrcomm._ChangeLog]":
    """None, True (the default change log) or a path: the writer, or None."""
    if log is None or log is False:
        return None
    if log is True:
        return _zrcomm._ChangeLog("")
    if isinstance(log, (str, os.PathLike)):
        return _zrcomm._ChangeLog(os.fspath(log))
    raise TypeError(f"log: needs None, True or a path, not {type(log).__name__}")


def configure_many(
    plan: Iterable["tuple[Device, Mapping[str, object]]"],
    *,
    log: object = None,
    program: str = "python",
    seen: Optional[Sequence[Device]] = None,
    request_type: int = 1,
    retries: int = 2,
    answer_timeout: float = 1.0,
    port: int = HOST_PORT,
    send_unread: bool = False,
    force: bool = False,
    on_result: Optional[Callable[[Device, ConfigureResult], None]] = None,
) -> list:
    """Changes many devices: `plan` is pairs (device, {member or role: value}),
    as configure() takes them (``[(d1, {"address": "198.18.2.1", "name":
    "rack-1"}), ...]``).

    Everything is checked before anything is sent, and any finding is a
    ValueError that names the change (1 for the first) and the reason: each
    setting by the library's check (warnings unless `force`; field38 unless
    named or `send_unread`), and the plan as a whole: a device named twice,
    an address given twice, an address that a device of `seen` (the devices
    discovered; default: the plan's own) has or keeps, or one of the host's.
    Then the devices are configured one after the other, each as configure()
    does, and each outcome goes to `on_result(device, result)` and, with
    `log` (True for the default change log, or a path), to the change log as
    `program`'s. Returns the results in the plan's order. Ctrl-C stops it at
    once: no further setting goes out, and KeyboardInterrupt is raised;
    zrcomm.Error is raised for a device whose setting could not be sent at
    all (those before it are configured and logged).
    """
    items = []
    for item in plan:
        if not isinstance(item, tuple) or len(item) != 2:
            raise TypeError("plan: needs (device, changes) pairs")
        device, changes = item
        if not isinstance(device, Device):
            raise TypeError(f"plan: needs zrcomm.Device, not {type(device).__name__}")
        if not isinstance(changes, Mapping) or not changes:
            raise ValueError(f"plan: the change of {device.address} names no member to change")
        items.append((device, dict(changes)))
    if not isinstance(program, str) or not program:
        raise TypeError("program: needs a name")
    if on_result is not None and not callable(on_result):
        raise TypeError("on_result: needs a callable")
    seen = list(seen) if seen is not None else [device for device, _ in items]
    if log is not None and log is not True and log is not False and not isinstance(log, (str, os.PathLike)):
        raise TypeError(f"log: needs None, True or a path, not {type(log).__name__}")

    def core(device: Device, changes: dict) -> "_zrcomm._Configuration":
        others = [other for other in seen if other.identity != device.identity]
        return _configuration(
            device, request_type, retries, answer_timeout, port, send_unread, force, others, changes
        )

    planned = []
    for device, changes in items:
        one = core(device, changes)
        try:
            planned.append(one.planned())
        finally:
            one.close()
    findings = _zrcomm._check_planned(planned, seen, request_type, force, send_unread)
    if findings:
        raise ValueError(
            "the plan is refused, nothing was sent: "
            + "; ".join(f"change {index + 1}: {reason}" for index, reason in sorted(findings))
        )
    writer = _change_log(log)  # a log that cannot be opened: nothing sent either
    results = []
    for device, changes in items:
        one = core(device, changes)
        try:
            one.run()
            result = one.result()
            if writer is not None:
                one.record(writer, program)
        finally:
            one.close()
        results.append(result)
        if on_result is not None:
            on_result(device, result)
    return results


_CLONE_NEWNET = 0x40000000


def _enter_netns(name: str) -> None:
    """Moves the calling thread into the network namespace `name` (ip netns)."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open(os.path.join("/run/netns", name), os.O_RDONLY)
    try:
        if libc.setns(fd, _CLONE_NEWNET) != 0:
            error = ctypes.get_errno()
            raise OSError(error, f"netns: cannot enter {name}: {os.strerror(error)}")
    finally:
        os.close(fd)


@_with_limits
class Responder:
    """The device side, for fake devices in tests: binds the device port and
    calls `handler` with a Request for every datagram that arrives there.
    The handler returns the replies, an iterable of pairs (from_address,
    Record or bytes), or None; each reply goes from that local address to
    the requester at `reply_port`, after a random delay of up to `spread`
    seconds.

    Run it with run() (blocking) or start() / stop() (a thread of its own;
    also as a context manager). An exception in the handler stops the
    responder and is raised again by run() or stop().

    Arguments:
      handler     callable(Request) -> replies or None
      addresses   local addresses to bind the device port on; None: all
      port        the device port, {device_port}
      reply_port  where replies go, {host_port}; 0: the port the request came from
      spread      seconds over which replies are spread, {spread}
      seed        of the delays; 0 picks one
    """

    def __init__(
        self,
        handler: Callable[[Request], Replies],
        addresses: Optional[Sequence[str]] = None,
        port: int = DEVICE_PORT,
        reply_port: int = HOST_PORT,
        spread: float = 0.0,
        seed: int = 0,
    ) -> None:
        if not callable(handler):
            raise TypeError("handler: needs a callable that takes a zrcomm.Request")
        _integer("port", port, *_zrcomm.PORTS)
        _integer("reply_port", reply_port, *_zrcomm.RESPONDER_REPLY_PORTS)
        spread_ms = _seconds("spread", spread, *_in_seconds(_zrcomm.RESPONDER_SPREAD_MS))
        _integer("seed", seed, 0, 2**64 - 1)
        self._core = _zrcomm._Responder(
            handler, _texts("addresses", addresses), port, reply_port, spread_ms, seed
        )
        self._thread: Optional[threading.Thread] = None
        self._error: Optional[BaseException] = None

    def open(self) -> None:
        """Binds the port now (run and start do it when not yet done)."""
        self._core.open()

    def run(self, duration: Optional[float] = None) -> None:
        """Answers until stop() (from another thread), Ctrl-C, or for
        `duration` seconds; then closes the port."""
        duration_ms = -1 if duration is None else _seconds("duration", duration, 0, 86400)
        try:
            self._core.run(duration_ms)
        finally:
            self._core.close()

    def start(self, netns: Optional[str] = None) -> "Responder":
        """Answers from a thread of its own until stop(). With `netns`, the
        thread first joins that network namespace (ip netns; needs root), so
        that fake devices live where the host under test cannot see them
        but over its links. Errors in opening are raised here."""
        if self._thread is not None:
            raise ValueError("start: the responder is running already")
        opened = threading.Event()

        def serve() -> None:
            try:
                if netns is not None:
                    _enter_netns(netns)
                self._core.open()
            except BaseException as error:  # raised again by start()
                self._error = error
                opened.set()
                return
            opened.set()
            try:
                self._core.run(-1)
            except BaseException as error:  # raised again by stop()
                self._error = error

        self._error = None
        self._thread = threading.Thread(target=serve, name="zrcomm-responder", daemon=True)
        self._thread.start()
        opened.wait()
        if self._error is not None:
            self._thread.join()
            self._thread = None
            error, self._error = self._error, None
            raise error
        return self

    def stop(self) -> None:
        """Stops answering, waits for the thread and closes the port; raises
        the handler's exception, if one stopped it."""
        self._core.stop()
        if self._thread is not None:
            self._thread.join()
            self._thread = None
        self._core.close()
        if self._error is not None:
            error, self._error = self._error, None
            raise error

    def __enter__(self) -> "Responder":
        return self.start() if self._thread is None else self

    def __exit__(self, *exc_info: object) -> None:
        self.stop()

    @property
    def requests_seen(self) -> int:
        """Datagrams that reached the port."""
        return self._core.requests_seen

    @property
    def replies_sent(self) -> int:
        """Replies that went out."""
        return self._core.replies_sent

    @property
    def replies_failed(self) -> int:
        """Replies that could not be sent."""
        return self._core.replies_failed
