"""Ctrl-C: a real SIGINT to a child interpreter that is discovering."""

import signal
import subprocess
import time

import pytest

from conftest import PYTHON

CHILD = """
import sys, zrcomm
discovery = zrcomm.Discovery(timeout=30.0)
print("ready", flush=True)
try:
    if sys.argv[1] == "run":
        discovery.run()
    else:
        for device in discovery:
            pass
except KeyboardInterrupt:
    print("interrupted", discovery.end, flush=True)
    sys.exit(3)
print("not interrupted", flush=True)
"""


@pytest.mark.parametrize("form", ["run", "iterate"])
def test_ctrl_c_interrupts_a_discovery_with_keyboard_interrupt(device_ns, form):
    child = subprocess.Popen(
        [PYTHON, "-c", CHILD, form], stdout=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline().strip() == "ready"
        time.sleep(0.3)  # well inside the blocking wait
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        line = child.stdout.readline().strip()
        took = time.monotonic() - sent
        assert line == "interrupted cancelled"
        assert child.wait(timeout=5) == 3
        # 100 ms is the bound; the tolerance covers a busy machine.
        assert took < 0.5, took
    finally:
        child.kill()
        child.wait()
