"""zrcomm: discover and configure networked devices over UDP/IPv4.

The records, the codec and the discovery layer of libzrcomm:

    import zrcomm

    for device in zrcomm.discover(timeout=2.0):
        print(device.address, device.record.field11)

    result = zrcomm.configure(device, name="new-name", send_unread=True)
    print(result.outcome)          # "confirmed", "not confirmed", "no answer", ...

Records (Record, Channel) have an attribute for every member of the
library's field catalogue; encode() and decode() are the library's codec;
discover() and its iterator and asyncio forms (Discovery) find devices;
configure() changes one device's settings and confirms them; Responder and
zrcomm.testing.FakeDevices are the device side, for tests.
"""

from ._zrcomm import (
    Channel,
    ChannelMap,
    ConfigureResult,
    Device,
    Error,
    Field,
    Interface,
    Layout,
    Reach,
    Record,
    RefusedError,
    Request,
    Role,
    decode,
    encode,
    fields,
    header_fields,
    conflicts,
    identity_text,
    interfaces,
    layout,
    parse_identity,
    result_name,
    roles,
)
from ._discovery import (
    DEVICE_PORT,
    HOST_PORT,
    Discovery,
    Responder,
    configure,
    configure_async,
    configure_many,
    discover,
    discover_async,
    discover_iter,
)

__all__ = [
    "Channel",
    "ChannelMap",
    "ConfigureResult",
    "DEVICE_PORT",
    "Device",
    "Discovery",
    "Error",
    "Field",
    "HOST_PORT",
    "Interface",
    "Layout",
    "Reach",
    "Record",
    "RefusedError",
    "Request",
    "Responder",
    "Role",
    "configure",
    "configure_async",
    "configure_many",
    "conflicts",
    "decode",
    "discover",
    "discover_async",
    "discover_iter",
    "encode",
    "fields",
    "header_fields",
    "identity_text",
    "interfaces",
    "layout",
    "parse_identity",
    "result_name",
    "roles",
]
