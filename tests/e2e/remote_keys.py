#!/usr/bin/python3
"""Keys on GNOME's own keyboard path: a session of mutter's RemoteDesktop, fed from stdin.

Each line is "press KEYSYM" or "release KEYSYM" (hex or decimal); each answers "ok" once mutter
has taken it.
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, iface, method, args=None, reply="()"):
    return bus.call_sync(
        "org.gnome.Mutter.RemoteDesktop", path, iface, method, args,
        GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 10_000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
               "CreateSession", None, "(o)").unpack()[0]
call(session, "org.gnome.Mutter.RemoteDesktop.Session", "Start")
# The first key of a session never arrives (mutter 43): a Shift, for nothing.
for pressed in (True, False):
    call(session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
         GLib.Variant("(ub)", (0xFFE1, pressed)))
for line in sys.stdin:
    what, _, key = line.strip().partition(" ")
    if what not in ("press", "release"):
        print(f"not a key: {line.strip()}", file=sys.stderr)
        sys.exit(2)
    call(session, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeysym",
         GLib.Variant("(ub)", (int(key, 0), what == "press")))
    print("ok", flush=True)
call(session, "org.gnome.Mutter.RemoteDesktop.Session", "Stop")
