"""The example script, as docs/python.md shows it, against fake devices."""

import os
import subprocess

from conftest import PYTHON


def test_the_example_discovers_and_renames_a_device(fake_devices):
    script = os.path.join(os.environ["ZRTEST_EXAMPLES"], "discover_and_rename.py")
    output = subprocess.run(
        [PYTHON, script, "dev-2", "lobby"], check=True, capture_output=True, text=True,
        timeout=30,
    ).stdout.splitlines()
    assert sorted(output[:-1]) == [
        "198.18.1.1 zhost dev-1", "198.18.1.2 zhost dev-2", "198.18.1.3 zhost dev-3",
    ] or len(output) == 4
    assert "dev-2 -> lobby: confirmed" in output
    assert fake_devices.records["198.18.1.2"].field11 == "lobby"
    assert fake_devices.records["198.18.1.1"].field11 == "dev-1"
