#!/usr/bin/python3
"""Reads the island as a screen reader does, through the accessibility bus (AT-SPI).

Usage: atspi.py tree    the controls of the application "vorlin" that show, as JSON
       atspi.py live    its live regions (what a screen reader says as they change), as JSON"""
import sys
import json

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

CONTROLS = {
    "push button", "button", "toggle button", "check box", "radio button", "slider", "combo box",
    "entry", "page tab", "menu item", "spin button", "link", "switch", "list item",
}


def island():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app and (app.get_name() or "") == "vorlin":
            return app
    return None


def controls(node, out):
    try:
        role = node.get_role_name()
        showing = node.get_state_set().contains(Atspi.StateType.SHOWING)
    except GLib.Error:
        return
    # A page the island hides is in the tree but not showing: its controls are not the user's now.
    if role in CONTROLS and showing:
        value = None
        try:
            v = node.get_value()
            if v:
                value = v.get_current_value()
        except (GLib.Error, AttributeError):
            pass
        out.append({"role": role, "name": node.get_name() or "", "value": value})
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child:
            controls(child, out)


def live(node, out):
    try:
        attributes = node.get_attributes() or {}
    except GLib.Error:
        return
    if attributes.get("live") in ("polite", "assertive"):
        try:
            text = node.get_text_iface().get_text(0, -1) if node.get_text_iface() else ""
        except GLib.Error:
            text = ""
        out.append({"role": node.get_role_name(), "live": attributes.get("live"), "text": text or node.get_name() or ""})
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child:
            live(child, out)


def main():
    app = island()
    out = []
    if app:
        (live if sys.argv[1:] == ["live"] else controls)(app, out)
    print(json.dumps({"found": app is not None, "controls": out}))


main()
