"""The example script, as docs/python.md shows it, against fake devices in
another subnet than the host's."""

import os
import subprocess

from conftest import PYTHON


def test_the_example_discovers_and_renames_a_device(fake_devices, narrow_first_link):
    # The devices at 198.18.1.x are in neither of the host's subnets
    # (198.18.0.1/24 on zhost, 198.19.0.1/16 on zhost2), with no route to them.
    script = os.path.join(os.environ["ZRTEST_EXAMPLES"], "discover_and_rename.py")
    output = subprocess.run(
        [PYTHON, script, "dev-2", "lobby"], check=True, capture_output=True, text=True,
        timeout=30,
    ).stdout.splitlines()
    listed = sorted(tuple(line.split()) for line in output if "->" not in line)
    assert [(address, name) for address, _, name in listed] == [
        ("198.18.1.1", "dev-1"), ("198.18.1.2", "dev-2"), ("198.18.1.3", "dev-3"),
    ]
    assert {interface for _, interface, _ in listed} <= {"zhost", "zhost2"}
    assert [line for line in output if "->" in line] == ["dev-2 -> lobby: confirmed"]
    assert fake_devices.records["198.18.1.2"].field11 == "lobby"
    assert fake_devices.records["198.18.1.1"].field11 == "dev-1"
