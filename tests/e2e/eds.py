#!/usr/bin/python3
"""Writes to the desktop's Personal calendar as Evolution or GNOME Calendar would, on the session
bus of its environment.

Usage: eds.py put UID SUMMARY START_MS MINUTES [DESCRIPTION] | eds.py remove UID"""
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


registry = EDataServer.SourceRegistry.new_sync(None)
client = ECal.Client.connect_sync(registry.ref_builtin_calendar(), ECal.ClientSourceType.EVENTS, 0xFFFFFFFF, None)
if sys.argv[1] == "put":
    uid, summary, start, minutes = sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
    lines = [
        "BEGIN:VEVENT",
        f"UID:{uid}",
        "DTSTAMP:20260101T000000Z",
        f"DTSTART:{stamp(start)}",
        f"DTEND:{stamp(start + minutes * 60_000)}",
        f"SUMMARY:{escape(summary)}",
    ]
    if len(sys.argv) > 6:
        lines.append(f"DESCRIPTION:{escape(sys.argv[6])}")
    comp = ICalGLib.Component.new_from_string("\r\n".join(lines + ["END:VEVENT"]) + "\r\n")
    try:
        client.get_object_sync(uid, None, None)
        client.modify_object_sync(comp, ECal.ObjModType.ALL, ECal.OperationFlags.NONE, None)
    except gi.repository.GLib.Error:
        client.create_object_sync(comp, ECal.OperationFlags.NONE, None)
elif sys.argv[1] == "remove":
    client.remove_object_sync(sys.argv[2], None, ECal.ObjModType.ALL, ECal.OperationFlags.NONE, None)
