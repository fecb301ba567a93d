#!/usr/bin/python3
"""The desktop's side of the global-shortcuts portal, for the tests.

The real portal service (xdg-desktop-portal) forwards to a desktop-specific back end, which only
a whole desktop session (KDE, GNOME) provides. This stands in for that back end: it binds the
preferred keys unless the test marked them taken, and lets the test press them through the
interface app.vorlin.test.Desktop of the same object.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
SESSION = "org.freedesktop.impl.portal.Session"
TEST = "app.vorlin.test.Desktop"
NAMES = {"CTRL": "Ctrl", "ALT": "Alt", "SHIFT": "Shift", "LOGO": "Super"}


def described(trigger):
    *mods, key = trigger.split("+")
    return "+".join([NAMES.get(m, m) for m in mods] + [key.upper() if len(key) == 1 else key])


class Session(dbus.service.Object):
    def __init__(self, bus, path, desktop):
        super().__init__(bus, path)
        self.path = path
        self.desktop = desktop

    @dbus.service.method(SESSION)
    def Close(self):
        self.desktop.sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal(SESSION)
    def Closed(self):
        pass


class Desktop(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.sessions = {}  # session path -> {shortcut id: trigger}
        self.taken = set()
        self.apps = []
        self.older_draft = False  # as KDE Plasma 5.27: the shortcuts come with CreateSession
        self.settings_opened = 0
        self.forwarded = []  # per session: whether the portal handed on CreateSession's shortcuts
        self.asks = False  # as GNOME 48: a dialog asks the user, and the answer is 2 either way
        self.asking = None  # (session, shortcuts, reply) while the dialog is up

    def listed(self, shortcuts):
        return dbus.Array(
            [dbus.Struct((sid, {"description": "", "trigger_description": described(t) if t else ""}))
             for sid, t in shortcuts.items()], signature="(sa{sv})")

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session, app_id, options):
        self.sessions[session] = {}
        self.apps.append(app_id)
        self.forwarded.append("shortcuts" in options)
        Session(self.bus, session, self)
        if self.older_draft:
            self.sessions[session] = self.bind(options.get("shortcuts", []))
        # Some versions of the portal service pass the session's shortcuts on from here.
        return 0, {"shortcuts": self.listed(self.sessions[session])}

    def bind(self, shortcuts):
        bound = {}
        for sid, props in shortcuts:
            trigger = str(props.get("preferred_trigger", ""))
            bound[str(sid)] = "" if trigger in self.taken else trigger
        return bound

    @dbus.service.method(IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def BindShortcuts(self, handle, session, shortcuts, parent, options, reply, error):
        if self.asks and session in self.sessions:
            self.asking = (session, shortcuts, reply)
            return
        reply(*self.bound_now(session, shortcuts))

    def bound_now(self, session, shortcuts):
        if session not in self.sessions:
            return 2, {}
        if self.older_draft:
            # Plasma 5.27 binds nothing here and opens its shortcut settings instead.
            self.settings_opened += 1
            return 0, {"shortcuts": self.listed({})}
        bound = self.bind(shortcuts)
        self.sessions[session] = bound
        return 0, {"shortcuts": self.listed(bound)}

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session):
        return 0, {"shortcuts": self.listed(self.sessions.get(session, {}))}

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session, shortcuts):
        pass

    # The test's controls.

    @dbus.service.method(TEST, in_signature="as")
    def Take(self, triggers):
        self.taken = {str(t) for t in triggers}

    @dbus.service.method(TEST, in_signature="b")
    def OlderDraft(self, on):
        self.older_draft = bool(on)

    @dbus.service.method(TEST, in_signature="b")
    def AskFirst(self, on):
        self.asks = bool(on)

    @dbus.service.method(TEST, out_signature="b")
    def Asking(self):
        return self.asking is not None

    @dbus.service.method(TEST, in_signature="b")
    def Answer(self, add):
        """The user's choice in the dialog: Add binds the shortcuts; GNOME answers 2 both ways."""
        session, shortcuts, reply = self.asking
        self.asking = None
        if add:
            bound = self.bind(shortcuts)
            self.sessions[session] = bound
            reply(2, {"shortcuts": self.listed(bound)})
        else:
            reply(2, {})

    @dbus.service.method(TEST, out_signature="s")
    def Bound(self):
        return json.dumps({"sessions": self.sessions, "apps": self.apps, "settings_opened": self.settings_opened,
                           "forwarded": self.forwarded})

    @dbus.service.method(TEST, in_signature="su", out_signature="b")
    def Press(self, trigger, repeats):
        """Holds the key down for `repeats` activations (a desktop that repeats), then lets go."""
        for session, bound in self.sessions.items():
            for sid, t in bound.items():
                if t and t == trigger:
                    for i in range(max(repeats, 1)):
                        self.Activated(session, sid, dbus.UInt64(i), {})
                    self.Deactivated(session, sid, dbus.UInt64(repeats), {})
                    return True
        return False

    def sessions_with(self, trigger):
        return [(session, sid) for session, bound in self.sessions.items() for sid, t in bound.items() if t and t == trigger]

    @dbus.service.method(TEST, in_signature="s", out_signature="b")
    def Hold(self, trigger):
        """The key goes down and stays down (push to talk)."""
        for session, sid in self.sessions_with(trigger):
            self.Activated(session, sid, dbus.UInt64(0), {})
        return bool(self.sessions_with(trigger))

    @dbus.service.method(TEST, in_signature="s", out_signature="b")
    def Release(self, trigger):
        for session, sid in self.sessions_with(trigger):
            self.Deactivated(session, sid, dbus.UInt64(1), {})
        return bool(self.sessions_with(trigger))

    @dbus.service.method(TEST, in_signature="ss")
    def Rebind(self, shortcut, trigger):
        """The user gives a shortcut other keys in the desktop's settings."""
        for session, bound in self.sessions.items():
            if shortcut in bound:
                bound[shortcut] = str(trigger)
                self.ShortcutsChanged(session, self.listed(bound))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    desktop = Desktop(bus)
    name = dbus.service.BusName("org.freedesktop.impl.portal.desktop.vorlintest", bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, desktop


if __name__ == "__main__":
    sys.exit(main())
