"""Discovers the devices and renames one: discover_and_rename.py OLD NEW"""
import sys

import zrcomm

old_name, new_name = sys.argv[1], sys.argv[2]
for device in zrcomm.discover(timeout=2.0):
    print(device.address, device.interface, device.record.field11)
    if device.record.field11 == old_name:
        # field38 is sent by a setting but never reported: send it as recorded.
        result = zrcomm.configure(device, name=new_name, send_unread=True)
        print(f"{old_name} -> {new_name}: {result.outcome}")
