"""Python's dict form is the zrcomm tool's JSON: each record of the table is
encoded and decoded by the built tool, and the dict that this interpreter
makes of the same datagram must be the tool's document, key for key and
value for value; what the tool prints, from_dict() reads as the tool's encode reads it."""

import json
import os
import subprocess

import pytest

import zrcomm

TOOL = os.environ.get("ZRTEST_ZRCOMM", "")

SIXTEEN_CHANNELS = [
    {"key": key, "field23": key + 1, "field24": f"ch-{key:02d}", "field33": key % 2}
    for key in range(16)
]

# Requests as encode --json reads them.
RECORDS = {
    "information reply": {
        "type": 18,
        "field04": "02:5a:c6:12:01:09",
        "field14": "02:5a:c6:12:01:09",
        "field07": "198.18.1.9",
        "field08": "255.255.255.0",
        "field09": "198.18.1.1",
        "field10": "0.0.0.0",
        "field11": "sim-0009",
        "field15": -1,
        "field36": 4294967295,
    },
    "type 3 with 16 channels": {"type": 3, "field16": "01020304", "channels": SIXTEEN_CHANNELS},
    "texts with control and non-ASCII bytes": {
        "type": 18,
        "field11": "tab\there \u00e4\u20ac \u200b bidi\u202e end",
        "field13": "line\nbreak \\ back\\x41slash \U0001f600",
        "field31": {"hex": "ff41c3"},
        "field35": {"hex": "610062"},
    },
    "flags": {"type": 18, "field06": 1, "channels": []},
    "flag as its wire byte": {"type": 18, "field06": 2},
    "empty members": {"type": 18, "field11": "", "field13": "", "field35": "", "field07": "0.0.0.0"},
}


def tool(*arguments, stdin=""):
    done = subprocess.run(
        [TOOL, *arguments], input=stdin.encode(), capture_output=True, timeout=30, check=False
    )
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return done.stdout.decode()


@pytest.mark.skipif(not TOOL, reason="ZRTEST_ZRCOMM names no built zrcomm tool")
@pytest.mark.parametrize("request_json", RECORDS.values(), ids=RECORDS.keys())
def test_the_dict_of_a_datagram_is_the_tools_json(request_json):
    datagram_hex = tool("encode", "--json", "-", stdin=json.dumps(request_json)).strip()
    tool_line = tool("decode", "--json", datagram_hex)
    assert tool_line.count("\n") == 1
    tool_document = json.loads(tool_line)

    record = zrcomm.decode(bytes.fromhex(datagram_hex))
    assert record.to_dict() == tool_document
    assert list(record.to_dict()) == list(tool_document)

    # Both read the tool's document alike: the same datagram again.
    again = zrcomm.Record.from_dict(tool_document)
    assert zrcomm.encode(again).hex() == tool("encode", "--json", "-", stdin=tool_line).strip()
