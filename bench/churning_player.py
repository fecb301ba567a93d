#!/usr/bin/python3
"""An MPRIS player that changes its track every few milliseconds, each with a fresh http address
for its artwork at a server that never answers: what a broken player or a hostile program on the
session bus can send.
    churning_player.py ART_PORT INTERVAL_MS"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PLAYER = "org.mpris.MediaPlayer2.Player"
ROOT = "org.mpris.MediaPlayer2"
PROPS = "org.freedesktop.DBus.Properties"


class Player(dbus.service.Object):
    def __init__(self, bus, port):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.port = port
        self.n = 0

    def metadata(self):
        return dbus.Dictionary(
            {
                "mpris:trackid": dbus.ObjectPath(f"/churn/{self.n}"),
                "xesam:title": f"Track {self.n}",
                "xesam:artist": dbus.Array(["Churn"], signature="s"),
                "mpris:artUrl": f"http://127.0.0.1:{self.port}/art/{self.n}.png",
            },
            signature="sv",
        )

    def player(self):
        return {"PlaybackStatus": "Playing", "Metadata": self.metadata(), "CanPlay": True}

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, iface, name):
        return self.GetAll(iface)[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        if iface == ROOT:
            return {"Identity": "Churn", "CanQuit": False, "CanRaise": False}
        return self.player()

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        pass

    def step(self):
        self.n += 1
        self.PropertiesChanged(PLAYER, {"Metadata": self.metadata()}, [])
        return True


def main():
    port, interval = int(sys.argv[1]), int(sys.argv[2])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.mpris.MediaPlayer2.churn", bus)
    player = Player(bus, port)
    GLib.timeout_add(interval, player.step)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
