#!/usr/bin/python3
"""Prints, one a line, the texts that the program with the process id given shows, as its
accessibility tree tells them to screen readers: what a person sees, read without the page's
automation (which ends with the page's web process)."""

import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

pid = int(sys.argv[1])


def texts(node, depth=0):
    if node is None or depth > 60:
        return
    try:
        name = node.get_name() or ""
        if name.strip():
            print(name.strip(), flush=True)
        text = node.get_text_iface()
        if text is not None:
            content = Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
            if content.strip() and content.strip() != name.strip():
                print(content.strip(), flush=True)
        for index in range(node.get_child_count()):
            texts(node.get_child_at_index(index), depth + 1)
    except gi.repository.GLib.Error:
        pass


desktop = Atspi.get_desktop(0)
for index in range(desktop.get_child_count()):
    application = desktop.get_child_at_index(index)
    if application is not None and application.get_process_id() == pid:
        texts(application)
