"""Discovers the devices and renames one: discover_and_rename.py OLD NEW"""
import sys

import zrcomm

old_name, new_name = sys.argv[1], sys.argv[2]
for device in zrcomm.discover(timeout=2.0):
    print(device.address, device.interface, device.record.field11)
    if device.record.field11 == old_name:
        result = zrcomm.configure(device, field11=new_name)
        print(f"{old_name} -> {new_name}: {result.outcome}")
