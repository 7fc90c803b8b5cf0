#!/usr/bin/python3
# Stand-ins for the desktop's session services, for the desktop window's tests: a notification
# service (org.freedesktop.Notifications) that records what it is asked to show, and a listener for
# the launcher entry signal that docks read. One JSON line on stdout per event:
#   {"event": "ready"}
#   {"event": "notify", "id": 1, "summary": "...", "body": "...", "actions": [...]}
#   {"event": "launcher", "app_uri": "application://x.desktop", "count": 3, "count_visible": true}
# A line "click <id>" on stdin makes the service report the notification as clicked (its default
# action), as a person clicking it in the desktop's notification bubble would. A line "focus" opens
# a small window of another program that takes the keyboard focus, as switching to another
# application does ({"event": "focused"} once it has it).
# Run with the bus in DBUS_SESSION_BUS_ADDRESS; Debian's python3-gi.
import json
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


def report(**event):
    print(json.dumps(event), flush=True)


class Service:
    def __init__(self, bus):
        self.bus = bus
        self.next_id = 0
        node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
        bus.register_object(PATH, node.interfaces[0], self.call, None, None)

    def call(self, connection, sender, path, interface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("test-notifications", "velmora", "1", "1.2")))
        elif method == "Notify":
            app, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            self.next_id = replaces or self.next_id + 1
            report(event="notify", id=self.next_id, app=app, summary=summary, body=body, actions=actions)
            invocation.return_value(GLib.Variant("(u)", (self.next_id,)))
        elif method == "CloseNotification":
            (nid,) = params.unpack()
            invocation.return_value(None)
            self.emit("NotificationClosed", GLib.Variant("(uu)", (nid, 3)))

    def emit(self, signal, value):
        self.bus.emit_signal(None, PATH, NAME, signal, value)

    def click(self, nid):
        self.emit("ActionInvoked", GLib.Variant("(us)", (nid, "default")))
        self.emit("NotificationClosed", GLib.Variant("(uu)", (nid, 2)))


def take_focus():
    window = Gtk.Window(title="another application")
    window.set_default_size(200, 100)
    window.connect("focus-in-event", lambda *_: report(event="focused"))
    window.show_all()
    window.present_with_time(Gdk.CURRENT_TIME)
    window.get_window().focus(Gdk.CURRENT_TIME)
    return window


def on_launcher(connection, sender, path, interface, signal, params, _):
    app_uri, properties = params.unpack()
    report(event="launcher", app_uri=app_uri, count=properties.get("count"), count_visible=properties.get("count-visible"))


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    service = Service(bus)
    bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                         Gio.DBusSignalFlags.NONE, on_launcher, None)
    loop = GLib.MainLoop()

    def on_stdin(channel, condition):
        line = channel.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if len(words) == 2 and words[0] == "click":
            service.click(int(words[1]))
        elif words == ["focus"]:
            windows.append(take_focus())
        return True

    windows = []

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_stdin)
    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                                   lambda *_: report(event="ready"), lambda *_: report(event="lost"))
    loop.run()


if __name__ == "__main__":
    main()
