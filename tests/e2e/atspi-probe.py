#!/usr/bin/python3
"""Reads what a screen reader reads: the accessibility tree of the programs on the desktop's
accessibility bus (AT-SPI, through pyatspi), and the changes they announce. It answers
requests read from standard input, one JSON object a line, on standard output:
  {"id": N, "tree": true}    -> {"id": N, "nodes": [...]}: every object under the desktop, in
                                tree order, with its role, name, description, text, object
                                attributes, a few states and its depth
  {"id": N, "watch": true}   -> {"id": N, "ok": true}: from now on the objects' changes are
                                recorded
  {"id": N, "events": true}  -> {"id": N, "events": [...]}: the changes recorded so far, each
                                with its type, the text it carries (inserted text, or the text
                                of an added child) and the object that reported it
It prints {"event": "ready"} once it is connected."""

import json
import sys

import gi

gi.require_version("GLib", "2.0")
from gi.repository import GLib  # noqa: E402

import pyatspi  # noqa: E402

# Past this many objects the tree is cut: a page of ours holds a few hundred.
MAX_NODES = 5000
STATES = {
    "focused": pyatspi.STATE_FOCUSED,
    "focusable": pyatspi.STATE_FOCUSABLE,
    "pressed": pyatspi.STATE_PRESSED,
    "checked": pyatspi.STATE_CHECKED,
    "selected": pyatspi.STATE_SELECTED,
    "showing": pyatspi.STATE_SHOWING,
}
EVENTS = ["object:text-changed", "object:children-changed", "object:announcement"]
recorded = []


def text_of(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, min(text.characterCount, 400))


def describe(accessible):
    try:
        attributes = dict(pair.split(":", 1) for pair in accessible.getAttributes() if ":" in pair)
    except Exception:  # an object that went away meanwhile
        attributes = {}
    states = accessible.getState()
    return {
        "role": accessible.getRoleName(),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "text": text_of(accessible),
        "attributes": attributes,
        "states": [name for name, state in STATES.items() if states.contains(state)],
    }


def tree():
    nodes = []
    stack = [(pyatspi.Registry.getDesktop(0), 0)]
    while stack and len(nodes) < MAX_NODES:
        accessible, depth = stack.pop()
        try:
            node = describe(accessible)
            children = [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]
        except Exception:  # an object that went away meanwhile
            continue
        node["depth"] = depth
        nodes.append(node)
        stack.extend((child, depth + 1) for child in reversed(children) if child is not None)
    return nodes


def record(event):
    try:
        source = describe(event.source)
    except Exception:  # an object that went away meanwhile
        source = {}
    data = event.any_data
    try:
        data = text_of(data) if isinstance(data, pyatspi.Accessible) else str(data)
    except Exception:
        data = None
    recorded.append({"type": event.type, "data": data, "source": source})


def answer(request):
    if request.get("tree"):
        return {"nodes": tree()}
    if request.get("watch"):
        for event in EVENTS:
            pyatspi.Registry.registerEventListener(record, event)
        return {"ok": True}
    if request.get("events"):
        return {"events": recorded}
    return {"error": "unknown request"}


def on_request(channel, condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    request = json.loads(line)
    try:
        reply = answer(request)
    except Exception as error:  # the test reads the reason
        reply = {"error": repr(error)}
    print(json.dumps({"id": request.get("id"), **reply}), flush=True)
    return True


loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_request)
print(json.dumps({"event": "ready"}), flush=True)
loop.run()
