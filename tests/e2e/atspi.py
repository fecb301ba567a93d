#!/usr/bin/python3
"""Reads the island as a screen reader does, through the accessibility bus (AT-SPI).

Usage: atspi.py tree    the controls of the application "vorlin" that show, as JSON
       atspi.py live    its live regions (what a screen reader says as they change), as JSON
       atspi.py events  what its live regions announce from now on, one JSON line each, after "ready"""
import sys
import json

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

CONTROLS = {
    "push button", "button", "toggle button", "check box", "radio button", "slider", "combo box",
    "entry", "password text", "page tab", "menu item", "spin button", "link", "switch", "list item",
}


def island():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app and (app.get_name() or "") == "vorlin":
            return app
    return None


def controls(node, out):
    # The pages and views the island hides are inert, out of the tree: every control here is one
    # the user can reach now, scrolled into view or not. (An object can go while it is read, as a
    # page fades out: the caller reads again until two readings agree.)
    try:
        role = node.get_role_name()
        # at-spi2-core 2.56 (Debian 13) names the push button "button": one name for both.
        if role == "button":
            role = "push button"
        if role in CONTROLS:
            control = {"role": role, "name": node.get_name() or "", "description": node.get_description() or ""}
            if "Value" in node.get_interfaces():
                control["value"] = Atspi.Value.get_current_value(node)
                attributes = node.get_attributes() or {}
                control["valueText"] = Atspi.Value.get_text(node) or attributes.get("valuetext", "")
            states = node.get_state_set()
            if states.contains(Atspi.StateType.CHECKABLE) or role == "toggle button":
                control["on"] = states.contains(Atspi.StateType.CHECKED) or states.contains(Atspi.StateType.PRESSED)
            out.append(control)
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return
    for child in children:
        if child:
            controls(child, out)


def text_of(node):
    try:
        text = Atspi.Text.get_text(node, 0, -1)
    except (GLib.Error, TypeError):
        text = ""
    try:
        return text or node.get_name() or ""
    except GLib.Error:
        return ""


def live(node, out):
    try:
        attributes = node.get_attributes() or {}
    except GLib.Error:
        return
    if attributes.get("live") in ("polite", "assertive"):
        out.append({"role": node.get_role_name(), "live": attributes.get("live"), "text": text_of(node)})
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child:
            live(child, out)


def listen():
    """As Orca hears a live region: an element added to it, or text inserted into it."""

    def heard(event):
        try:
            source = event.source
            if source.get_application().get_name() != "vorlin":
                return
            attributes = source.get_attributes() or {}
            live = attributes.get("live") or attributes.get("container-live")
            if live not in ("polite", "assertive"):
                return
            said = text_of(event.any_data) if event.type.startswith("object:children-changed") else event.any_data
        except (GLib.Error, AttributeError):
            return
        print(json.dumps({"event": event.type, "live": live, "text": (said or "").strip()}), flush=True)

    listener = Atspi.EventListener.new(heard)
    for kind in ("object:children-changed:add", "object:text-changed:insert", "object:announcement"):
        listener.register(kind)
    print("ready", flush=True)
    Atspi.event_main()


def main():
    if sys.argv[1:] == ["events"]:
        return listen()
    app = island()
    out = []
    if app:
        (live if sys.argv[1:] == ["live"] else controls)(app, out)
    print(json.dumps({"found": app is not None, "controls": out}))


main()
