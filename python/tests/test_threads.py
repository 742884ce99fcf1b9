"""Reading a discovery from other threads while it runs in one."""

import os
import signal
import subprocess

import pytest

from conftest import PYTHON

#: Devices of the simulator, at 198.18.64.1 and up in the device namespace:
#: enough that the discovery's list of devices grows many times while the
#: readers read it.
DEVICES = 3000

READERS = """
import sys, threading, zrcomm
discovery = zrcomm.Discovery(timeout=8.0, interfaces="zhost", expect=int(sys.argv[1]))
stop = threading.Event()
seen = []
def read():
    longest = 0
    try:
        while not stop.is_set():
            devices = discovery.devices
            for device in devices:
                assert len(device.identity) == 6, device
            assert len(devices) >= longest, (len(devices), longest)
            longest = len(devices)
            discovery.end, discovery.sends_made
    except BaseException as error:
        print("reader:", repr(error), file=sys.stderr, flush=True)
        stop.set()
        raise
    seen.append(longest)
readers = [threading.Thread(target=read) for _ in range(2)]
for reader in readers:
    reader.start()
iterated = sum(1 for _ in discovery)
stop.set()
for reader in readers:
    reader.join()
print(iterated, len(discovery.devices), len(seen), flush=True)
"""


def test_devices_can_be_read_from_other_threads_while_a_discovery_runs(device_ns):
    simulator = subprocess.Popen(
        ["ip", "netns", "exec", device_ns, os.environ["ZRTEST_ZRCOMM"], "simulate",
         "--devices", str(DEVICES), "--base", "198.18.64.1", "--spread", "400"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
    )
    try:
        # The simulator lists its devices once it is listening.
        for _ in range(DEVICES):
            assert simulator.stdout.readline(), "the simulator ended before listening"
        child = subprocess.run(
            [PYTHON, "-c", READERS, str(DEVICES)], capture_output=True, text=True, timeout=60
        )
        assert child.returncode == 0, (child.returncode, child.stderr[-2000:])
        assert child.stdout.split() == [str(DEVICES), str(DEVICES), "2"], child.stderr[-2000:]
    finally:
        simulator.send_signal(signal.SIGTERM)
        simulator.wait(timeout=10)
