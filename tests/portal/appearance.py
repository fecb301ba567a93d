#!/usr/bin/python3
"""The desktop portal's Settings interface with a dark scheme and a blue accent, for the tests.

Unlike a mock that is given its methods after it took its name, this one answers from the moment
its name appears on the bus, as a real portal does when it starts after the island.
"""
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

VALUES = {
    "color-scheme": dbus.UInt32(1),
    "accent-color": dbus.Struct((0.0, 120 / 255, 212 / 255), signature="ddd"),
}


class Settings(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="ss", out_signature="v")
    def ReadOne(self, namespace, key):
        if namespace != "org.freedesktop.appearance" or key not in VALUES:
            raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")
        return VALUES[key]


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
settings = Settings(bus, "/org/freedesktop/portal/desktop")
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
GLib.MainLoop().run()
