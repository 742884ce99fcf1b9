"""Fake devices for a program's own tests.

FakeDevices answers like real devices: an information request (type 6)
with each device's record, from the device's address (only the device
asked, when the request was sent to one address); a network setting (type
1 or 14) whose field04 is a device's identity (field14) is taken into that
device's record, so that a configure() that follows is confirmed.

    devices = FakeDevices({"198.18.1.1": zrcomm.Record(field14=..., field11="a")})
    with devices:
        found = zrcomm.discover(timeout=1.0)

The device port is bound on every local address; the addresses of the
devices must be local to the namespace the devices run in.
"""

from __future__ import annotations

import copy
import threading
from typing import Iterable, Mapping, Optional, Union

from . import _zrcomm
from ._discovery import DEVICE_PORT, HOST_PORT, Responder
from ._zrcomm import Record, Request

#: The request a device answers with its record.
INFORMATION_TYPE: int = _zrcomm.INFORMATION_TYPE
#: The requests that carry a device's new network settings.
SETTING_TYPES: tuple = _zrcomm.NETWORK_SETTING_TYPES
_ROLES = {role.name: role.member for role in _zrcomm.roles()}
#: A device's identity, and the member of a setting that names the device
#: addressed.
IDENTITY_MEMBER: str = _ROLES["identity"]
ADDRESSEE_MEMBER: str = _ROLES["addressee"]


def _setting_members(request_type: int) -> list:
    """The members that a setting of this type carries: its layout's body."""
    rows = {field.id: field.member for field in _zrcomm.fields() if field.scope == "request"}
    return [rows[i] for i in _zrcomm.layout(request_type).body if i in rows]


class FakeDevices:
    """Fake devices on a Responder.

    Arguments:
      devices     address -> Record (or pairs of them): each device's record,
                  as it answers; its identity is its field14
      reply_type  the type of the answers, 6 or 18
      frozen      members that the devices never take from a setting, to
                  test a configuration that is not confirmed
      netns, port, reply_port, spread: as for Responder.start and Responder

    ``records`` holds the devices' records as they are now, ``requests``
    every Request that arrived and ``settings`` every setting taken.
    """

    def __init__(
        self,
        devices: Union[Mapping[str, Record], Iterable["tuple[str, Record]"]],
        *,
        reply_type: int = INFORMATION_TYPE,
        frozen: Iterable[str] = (),
        netns: Optional[str] = None,
        port: int = DEVICE_PORT,
        reply_port: int = HOST_PORT,
        spread: float = 0.0,
    ) -> None:
        pairs = devices.items() if isinstance(devices, Mapping) else devices
        self.records: dict = {}
        for address, record in pairs:
            if not isinstance(record, Record):
                raise TypeError(f"devices: {address} needs a zrcomm.Record")
            self.records[address] = copy.copy(record)
        self.reply_type = reply_type
        self.frozen = frozenset(frozen)
        self.requests: list = []
        self.settings: list = []
        self._lock = threading.Lock()
        self._netns = netns
        self.responder = Responder(self.handle, port=port, reply_port=reply_port, spread=spread)

    def handle(self, request: Request) -> Optional[list]:
        """The Responder's handler: the answers to one request."""
        with self._lock:
            self.requests.append(request)
            if not request.accepted:
                return None
            asked = request.record
            if asked.type == INFORMATION_TYPE:
                return [
                    (address, self._answer(record))
                    for address, record in self.records.items()
                    if request.destination not in self.records or request.destination == address
                ]
            if asked.type in SETTING_TYPES:
                addressee = getattr(asked, ADDRESSEE_MEMBER)
                for record in self.records.values():
                    if getattr(record, IDENTITY_MEMBER) == addressee:
                        for member in _setting_members(asked.type):
                            if member not in self.frozen and member != IDENTITY_MEMBER:
                                setattr(record, member, getattr(asked, member))
                        self.settings.append(asked)
            return None

    def _answer(self, record: Record) -> Record:
        answer = copy.copy(record)
        answer.type = self.reply_type
        return answer

    def start(self) -> "FakeDevices":
        """Starts answering, from a thread of the responder's."""
        self.responder.start(netns=self._netns)
        return self

    def stop(self) -> None:
        """Stops answering; raises what went wrong in the handler, if anything."""
        self.responder.stop()

    def __enter__(self) -> "FakeDevices":
        return self.start()

    def __exit__(self, *exc_info: object) -> None:
        self.stop()
