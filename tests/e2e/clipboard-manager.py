#!/usr/bin/python3
"""The desktop's clipboard manager, as the tests see it, on the display named in DISPLAY.

  clipboard-manager.py running   prints "yes" when a program owns the CLIPBOARD_MANAGER
                                 selection (so GTK programs hand their clipboard to it as they
                                 end), else "no"
  clipboard-manager.py silent    owns CLIPBOARD_MANAGER and never answers, as a manager that has
                                 hung would; prints "ready" once it owns it and runs until stopped
"""
import sys
import time

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def running():
    Gdk.init([])
    print("yes" if Gdk.Display.get_default().supports_clipboard_persistence() else "no")


def silent():
    Gtk.init([])
    manager = Gtk.Clipboard.get(Gdk.Atom.intern("CLIPBOARD_MANAGER", False))
    manager.set_text("", -1)
    Gdk.Display.get_default().flush()
    print("ready", flush=True)
    # The event loop never runs, so whoever asks the manager waits for an answer that never comes.
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    {"running": running, "silent": silent}[sys.argv[1]]()
