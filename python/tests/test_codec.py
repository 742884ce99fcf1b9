"""encode and decode against datagrams that the C++ library composed
(compose_samples.cpp fills the same pattern), and refused datagrams."""

import pytest

import zrcomm

LAYOUT_TYPES = [t for t in range(0, 20) if zrcomm.layout(t) is not None]


def fill(target, scope, salt):
    """The pattern of compose_samples.cpp, one rule per encoding."""
    for field in zrcomm.fields():
        if field.scope != scope or field.member is None:
            continue
        if field.encoding in ("value", "short value"):
            value = (field.id * 2654435761 + salt) % 2**32
        elif field.encoding.startswith("flag"):
            value = 1
        elif field.encoding == "raw":
            value = bytes((field.id * 7 + i + salt) & 0xFF for i in range(field.size))
        elif field.encoding == "preset piece":
            value = f"p{salt},q{salt},"
        else:
            value = f"t{field.id}-{salt}"[: field.size - 1]
        setattr(target, field.member, value)


def pattern(request_type):
    record = zrcomm.Record()
    fill(record, "request", 0)
    record.type = request_type
    if zrcomm.layout(request_type).channel_block:
        for key, salt in ((0, 1), (2, 3)):
            record.channels[key] = zrcomm.Channel()
            fill(record.channels[key], "channel", salt)
        if zrcomm.layout(request_type).second_map:
            record.channels2[1] = zrcomm.Channel()
            fill(record.channels2[1], "channel", 2)
        record.channelCount = 3
    return record


def test_the_encodings_in_the_pattern_are_the_catalogues():
    encodings = {field.encoding for field in zrcomm.fields() if field.member is not None}
    assert encodings <= {"value", "short value", "flag", "flag, 4 bytes", "raw", "text",
                         "text, cleared first", "bytes", "preset piece"}, encodings
    assert len(LAYOUT_TYPES) >= 10


@pytest.mark.parametrize("request_type", LAYOUT_TYPES)
def test_encode_gives_the_librarys_bytes(request_type, composed_samples):
    assert zrcomm.encode(pattern(request_type)) == composed_samples[request_type]


@pytest.mark.parametrize("request_type", LAYOUT_TYPES)
def test_decode_reads_the_librarys_bytes(request_type, composed_samples):
    datagram = composed_samples[request_type]
    decoded = zrcomm.decode(datagram)
    expected = pattern(request_type)
    layout = zrcomm.layout(request_type)
    rows = {f.id: f.member for f in zrcomm.fields() if f.scope == "request"}
    carried = [rows[i] for i in zrcomm.header_fields() + layout.body if i in rows]
    assert carried
    for member in carried:
        if member != "field81":
            assert getattr(decoded, member) == getattr(expected, member), member
    if layout.channel_block:
        # Keys do not travel: the decoder numbers the blocks as they come.
        assert list(decoded.channels) == [0, 1]
        channel_rows = {f.id: f.member for f in zrcomm.fields() if f.scope == "channel"}
        for member in {channel_rows[i] for i in layout.channel_block if channel_rows.get(i)}:
            got = getattr(decoded.channels[1], member)
            assert got == getattr(expected.channels[2], member), member
    assert decoded.fieldMask != 0
    assert zrcomm.encode(decoded) == datagram


def refuse_cases():
    good = zrcomm.encode(zrcomm.Record(type=6))
    flipped = bytearray(good)
    flipped[-1] ^= 0x55
    wrong_magic = b"XXXXXXXX" + good[8:]
    # The type field claims 5 data bytes where a value has 4.
    long_type = bytearray(good)
    at = 8
    while long_type[at] != 1:
        at += 2 + long_type[at + 1]
    long_type[at + 1] = 5
    return [
        ("checksum", bytes(flipped), "kErrChecksum"),
        ("magic", wrong_magic, "kErrType"),
        ("field length", bytes(long_type), None),
        ("empty", b"", None),
    ]


@pytest.mark.parametrize("name,datagram,result_name", refuse_cases(), ids=lambda c: str(c)[:12])
def test_a_refused_datagram_raises_with_its_result_and_reason(name, datagram, result_name):
    with pytest.raises(zrcomm.RefusedError) as raised:
        zrcomm.decode(datagram)
    error = raised.value
    assert isinstance(error, ValueError)
    assert error.result != 1 and error.result_name == zrcomm.result_name(error.result)
    if result_name is not None:
        assert error.result_name == result_name
    assert error.result_name in error.reason and str(error) == error.reason


def test_a_record_without_a_layout_is_refused():
    with pytest.raises(zrcomm.RefusedError) as raised:
        zrcomm.encode(zrcomm.Record(type=0))
    assert raised.value.result_name == "kErrType" and "type 0" in raised.value.reason


@pytest.mark.parametrize(
    "call,words",
    [(lambda: zrcomm.decode("text"), "data: needs bytes"),
     (lambda: zrcomm.decode(None), "data: needs bytes"),
     (lambda: zrcomm.encode({"type": 6}), "record: needs a zrcomm.Record")],
)
def test_codec_arguments_of_the_wrong_type(call, words):
    with pytest.raises(TypeError, match=words):
        call()


def test_decode_takes_any_bytes_like_object():
    datagram = zrcomm.encode(zrcomm.Record(type=6))
    assert zrcomm.decode(bytearray(datagram)) == zrcomm.decode(memoryview(datagram))
