#!/usr/bin/python3
"""Writes to the desktop's calendars as Evolution or GNOME Calendar would, on the session bus of
its environment: the Personal calendar, or with --source=UID another one.

Usage: eds.py [--source=UID] put UID SUMMARY START_MS MINUTES [DESCRIPTION]
       eds.py [--source=UID] remove UID
       eds.py [--source=UID] fill COUNT START_MS      (COUNT meetings an hour apart)
put prints the time (ms since the epoch) at which the server took the event."""
import sys
import time

import gi

gi.require_version("ECal", "2.0")
gi.require_version("EDataServer", "1.2")
gi.require_version("ICalGLib", "3.0")
from gi.repository import ECal, EDataServer, ICalGLib  # noqa: E402


def stamp(ms):
    return time.strftime("%Y%m%dT%H%M%SZ", time.gmtime(ms // 1000))


def escape(text):
    return text.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,").replace("\n", "\\n")


def event(uid, summary, start, minutes, description=None):
    lines = [
        "BEGIN:VEVENT",
        f"UID:{uid}",
        "DTSTAMP:20260101T000000Z",
        f"DTSTART:{stamp(start)}",
        f"DTEND:{stamp(start + minutes * 60_000)}",
        f"SUMMARY:{escape(summary)}",
    ]
    if description:
        lines.append(f"DESCRIPTION:{escape(description)}")
    return ICalGLib.Component.new_from_string("\r\n".join(lines + ["END:VEVENT"]) + "\r\n")


args = sys.argv[1:]
registry = EDataServer.SourceRegistry.new_sync(None)
source = registry.ref_builtin_calendar()
if args[0].startswith("--source="):
    source = registry.ref_source(args.pop(0)[len("--source="):])
client = ECal.Client.connect_sync(source, ECal.ClientSourceType.EVENTS, 0xFFFFFFFF, None)
if args[0] == "put":
    uid = args[1]
    comp = event(uid, args[2], int(args[3]), int(args[4]), args[5] if len(args) > 5 else None)
    try:
        client.get_object_sync(uid, None, None)
        client.modify_object_sync(comp, ECal.ObjModType.ALL, ECal.OperationFlags.NONE, None)
    except gi.repository.GLib.Error:
        client.create_object_sync(comp, ECal.OperationFlags.NONE, None)
    print(int(time.time() * 1000), flush=True)
elif args[0] == "remove":
    client.remove_object_sync(args[1], None, ECal.ObjModType.ALL, ECal.OperationFlags.NONE, None)
elif args[0] == "fill":
    count, start = int(args[1]), int(args[2])
    for i in range(count):
        uid = f"fill-{source.get_uid()}-{i}"
        client.create_object_sync(event(uid, f"Meeting {i}", start + i * 3_600_000, 30), ECal.OperationFlags.NONE, None)
