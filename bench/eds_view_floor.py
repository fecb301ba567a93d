#!/usr/bin/python3
"""The floor of the desktop calendars' latency: how long Evolution Data Server takes to tell a
bare view client (libecal through GI, no work of its own) of an event just created, on the
session bus of the environment. Prints the times in ms, one a line.
    eds_view_floor.py ROUNDS"""
import sys
import time

import gi

gi.require_version("ECal", "2.0")
gi.require_version("EDataServer", "1.2")
gi.require_version("ICalGLib", "3.0")
from gi.repository import ECal, EDataServer, GLib, ICalGLib  # noqa: E402

rounds = int(sys.argv[1])
registry = EDataServer.SourceRegistry.new_sync(None)
client = ECal.Client.connect_sync(registry.ref_builtin_calendar(), ECal.ClientSourceType.EVENTS, 0xFFFFFFFF, None)
_, view = client.get_view_sync("#t", None)
view.set_flags(ECal.ClientViewFlags.NONE)
state = {"n": 0, "created": 0}
loop = GLib.MainLoop()


def create():
    state["n"] += 1
    at = time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(time.time() + 3600))
    comp = ICalGLib.Component.new_from_string(
        f"BEGIN:VEVENT\r\nUID:floor-{state['n']}\r\nDTSTART:{at}\r\nDTEND:{at}\r\nSUMMARY:Floor\r\nEND:VEVENT\r\n"
    )
    client.create_object_sync(comp, ECal.OperationFlags.NONE, None)
    state["created"] = time.monotonic()
    return False


def added(_view, _objects):
    print(round((time.monotonic() - state["created"]) * 1000), flush=True)
    if state["n"] >= rounds:
        loop.quit()
    else:
        GLib.timeout_add(200, create)


view.connect("objects-added", added)
view.start()
GLib.timeout_add(500, create)
GLib.timeout_add(60_000, loop.quit)
loop.run()
