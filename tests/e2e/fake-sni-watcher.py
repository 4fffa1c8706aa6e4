#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher for the tray tests, on whatever session bus the
environment names. It reports on standard output, one JSON object a line:
  {"event": "ready"}                               once it owns the watcher's name
  {"event": "registered", "service": S, "sender": U} for each item that registers
and answers requests read from standard input, one JSON object a line:
  {"id": N, "get": PROPERTY, "service": S}          -> {"id": N, "value": ...} or {"id": N, "error": TEXT}
  {"id": N, "call": METHOD, "args": [...], "service": S}
Byte arrays come out as lists of numbers. With --refuse it answers every registration
with an error, as a broken panel would."""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
INTERFACE = Gio.DBusNodeInfo.new_for_xml(
    """<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
      <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    </interface></node>"""
).interfaces[0]

refuse = "--refuse" in sys.argv[1:]
items = []
loop = GLib.MainLoop()


def say(message):
    print(json.dumps(message), flush=True)


def plain(value):
    """GVariant contents as JSON-friendly values (bytes become lists of numbers)."""
    if isinstance(value, (bytes, bytearray)):
        return list(value)
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    return value


def on_method(connection, sender, path, interface, method, parameters, invocation):
    if method == "RegisterStatusNotifierItem":
        if refuse:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.Failed", "this panel takes no items")
            return
        service = parameters.unpack()[0]
        items.append(service)
        invocation.return_value(None)
        connection.emit_signal(None, "/StatusNotifierWatcher", WATCHER, "StatusNotifierItemRegistered",
                               GLib.Variant("(s)", (service,)))
        say({"event": "registered", "service": service, "sender": sender})
    else:
        invocation.return_value(None)


def on_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def answer(request, bus):
    def done(source, result):
        try:
            reply = bus.call_finish(result).unpack()
            value = reply[0] if "get" in request else list(reply)
            say({"id": request["id"], "value": plain(value)})
        except GLib.Error as error:
            say({"id": request["id"], "error": error.message})

    if "get" in request:
        bus.call(request["service"], "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", (ITEM, request["get"])), None, Gio.DBusCallFlags.NONE, 5000, None, done)
    else:
        arguments = request.get("args", [])
        signature = "(" + ("is" if request["call"] == "Scroll" else "i" * len(arguments)) + ")"
        bus.call(request["service"], "/StatusNotifierItem", ITEM, request["call"],
                 GLib.Variant(signature, tuple(arguments)), None, Gio.DBusCallFlags.NONE, 5000, None, done)


def on_input(channel, condition, bus):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    answer(json.loads(line), bus)
    return True


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.register_object("/StatusNotifierWatcher", INTERFACE, on_method, on_property, None)
    Gio.bus_own_name_on_connection(bus, WATCHER, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: say({"event": "ready"}), lambda *_: loop.quit())
    stdin = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(stdin, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input, bus)
    loop.run()


if __name__ == "__main__":
    main()
