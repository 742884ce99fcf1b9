"""Records as Python objects: attributes from the catalogue, the dict form
of the tool's JSON, equality and repr, and values that do not suit."""

import copy

import pytest

import zrcomm

PYTHON_TYPES = {"int": int, "str": str, "bytes": bytes}


def member_rows(scope):
    seen = {}
    for field in zrcomm.fields():
        if field.scope == scope and field.member is not None:
            seen.setdefault(field.member, field)
    return list(seen.values())


def sample_value(field):
    """A value of the member's kind that differs from its default."""
    if field.python_type == "int":
        return 2 if field.encoding.startswith("flag") else -123456
    if field.python_type == "bytes":
        return bytes(range(1, field.size + 1))
    return "ä-" + str(field.id)


@pytest.mark.parametrize("scope,kind", [("request", zrcomm.Record), ("channel", zrcomm.Channel)])
def test_every_catalogued_member_is_an_attribute_of_its_type(scope, kind):
    rows = member_rows(scope)
    assert len(rows) > 10
    for field in rows:
        made = kind()
        assert isinstance(getattr(made, field.member), PYTHON_TYPES[field.python_type]), field
        value = sample_value(field)
        setattr(made, field.member, value)
        assert getattr(made, field.member) == value, field
        assert made != kind(), field
        # The dict form reads back to itself; a channel shows every member,
        # a record those that its type sends (see test_tool_json.py).
        shown = made.to_dict()
        assert kind.from_dict(shown).to_dict() == shown, field
        assert field.member in shown or kind is zrcomm.Record, field


def test_dict_form_is_the_tools_json():
    record = zrcomm.Record(
        type=1,
        field04=bytes.fromhex("025ac6120101"),
        field07=bytes([198, 18, 1, 9]),
        field11="plain",
        field13="tab\there",
    )
    shown = record.to_dict()
    assert list(shown)[0] == "type"
    assert shown["field04"] == "02:5a:c6:12:01:01"
    assert shown["field07"] == "198.18.1.9"
    assert shown["field11"] == "plain"
    assert shown["field13"] == "tab\there"
    assert "channelCount" not in shown and "channels" not in shown
    assert zrcomm.Record.from_dict(shown) == record


def test_from_dict_takes_the_tools_forms():
    record = zrcomm.Record.from_dict(
        {
            "type": 1,
            "field07": "198.18.1.9",
            "field12": "02:5a:c6:12:01:09",
            "field11": {"hex": "6e616d65"},
            "field15": 4294967295,
            "channels": [{"key": 1, "field23": 5}],
        }
    )
    assert record.field07 == bytes([198, 18, 1, 9])
    assert record.field12 == bytes.fromhex("025ac6120109")
    assert record.field11 == "name"
    assert record.field15 == -1
    assert record.channelCount == 2
    assert record.channels[1].field23 == 5 and list(record.channels) == [1]


def test_equality_repr_and_copies():
    record = zrcomm.Record(
        type=6, field14=bytes.fromhex("025ac6120102"), field11="x", channels={0: {"field23": 3}}
    )
    again = eval(repr(record), {"zrcomm": zrcomm})
    assert again == record
    assert "field11='x'" in repr(record) and "field05" not in repr(record)
    changed = copy.copy(record)
    changed.channels[0].field24 = "other"
    assert changed != record and record.channels[0].field24 == ""
    assert record != "not a record"
    with pytest.raises(TypeError):
        hash(record)


def test_texts_keep_bytes_that_are_not_utf8():
    record = zrcomm.Record(type=1, field11=b"\xff\xfe")
    assert record.field11.encode("utf-8", "surrogateescape") == b"\xff\xfe"
    assert record.to_dict()["field11"] == "\\xff\\xfe"
    assert zrcomm.Record.from_dict(record.to_dict()) == record
    assert zrcomm.Record.from_dict({"type": 1, "field11": {"hex": "fffe"}}) == record
    assert zrcomm.Record(field11=record.field11) == zrcomm.Record(field11=b"\xff\xfe")


@pytest.mark.parametrize(
    "member,value,error,words",
    [
        ("field15", "1", TypeError, "field15: needs an int"),
        ("field15", 2**32, ValueError, "field15: 4294967296 does not fit 32 bits"),
        ("field06", 256, ValueError, "field06: a flag is a byte"),
        ("field14", b"\x01\x02", ValueError, "field14: needs exactly 6 bytes, got 2"),
        ("field14", 5, TypeError, "field14: needs bytes"),
        ("field07", "1.2.3", ValueError, "field07"),
        ("field11", "x" * 129, ValueError, "field11: 129 bytes do not fit its 128"),
        ("field11", "a\x00b", ValueError, "field11: a zero byte would end the text"),
        ("field11", 1.5, TypeError, "field11: needs a str"),
        ("channelCount", -1, ValueError, "channelCount"),
        ("channels", 3, TypeError, "channels: needs a dict"),
    ],
)
def test_values_that_do_not_suit_name_the_member(member, value, error, words):
    record = zrcomm.Record()
    with pytest.raises(error, match=words.replace("(", r"\(")):
        setattr(record, member, value)
    assert record == zrcomm.Record()


@pytest.mark.parametrize(
    "make,error,words",
    [
        (lambda: zrcomm.Record(feld11="x"), ValueError, 'unknown member "feld11"'),
        (lambda: zrcomm.Record.from_dict([]), TypeError, "data: needs a dict"),
        (lambda: zrcomm.Record.from_dict({"channels": [{"field23": 1}]}), ValueError, "channels"),
        (lambda: zrcomm.Channel(field99=1), ValueError, 'unknown channel member "field99"'),
        (
            lambda: zrcomm.Record(channels={2147483647: {"field23": 1}}),
            ValueError,
            "channel key 2147483647 cannot be sent",
        ),
    ],
)
def test_bad_construction_names_the_argument(make, error, words):
    with pytest.raises(error, match=words):
        make()
