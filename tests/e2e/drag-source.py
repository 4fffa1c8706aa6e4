#!/usr/bin/python3
"""A small window in the screen's bottom-right corner that offers one thing to drag, as a file
manager offers a file (`drag-source.py file URI`) or an editor its text (`drag-source.py text
TEXT`). It prints "ready X Y" (the screen point to press on) once it is on screen."""

import sys

import gi

gi.require_version("GLib", "2.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

kind, value = sys.argv[1], sys.argv[2]
WIDTH, HEIGHT = 160, 100

window = Gtk.Window(title="drag-source")
window.set_default_size(WIDTH, HEIGHT)
window.set_keep_above(True)
handle = Gtk.EventBox()
handle.add(Gtk.Label(label="drag me"))
window.add(handle)

handle.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
if kind == "file":
    handle.drag_source_add_uri_targets()
else:
    handle.drag_source_add_text_targets()


def give(_widget, _context, data, _info, _time):
    if kind == "file":
        data.set_uris([value])
    else:
        data.set_text(value, -1)


def report_place(*_args):
    x, y = window.get_position()
    print(f"ready {x + WIDTH // 2} {y + HEIGHT // 2}", flush=True)
    return False


handle.connect("drag-data-get", give)
window.connect("destroy", Gtk.main_quit)
screen = window.get_screen()
window.move(screen.get_width() - WIDTH - 40, screen.get_height() - HEIGHT - 40)
window.connect("map-event", lambda *_: GLib.timeout_add(300, report_place) and False)
window.show_all()
Gtk.main()
