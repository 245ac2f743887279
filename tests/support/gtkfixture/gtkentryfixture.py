#!/usr/bin/python3
# A GTK 3 window with one text entry, on whatever display GDK chooses: an X
# server, or a Wayland compositor (GDK_BACKEND=wayland). Its arguments are
# the window's title and, optionally, "maximized". It reports, a line each:
#
#   window <X window id>   (on X11 only) before "ready"
#   ready                  once the window shows
#   active / inactive      when the window gets or loses the keyboard
#   press <button>         for each press of the pointer that reaches it
#
# and takes commands on its standard input, each answered with "ok <command>":
#
#   text   reports "text <what the entry holds>", once the events that its
#          display sent before have been handled
#
# It quits at the end of its input.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GdkX11, Gtk  # noqa: E402

from fixtureinput import after_pending_events, read_commands  # noqa: E402


def report(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def main():
    title = sys.argv[1] if len(sys.argv) > 1 else "Entry"
    window = Gtk.Window(title=title)
    window.set_default_size(320, 120)
    entry = Gtk.Entry()
    window.add(entry)
    if "maximized" in sys.argv[2:]:
        window.maximize()

    # Ahead of the entry, which takes the presses on it for itself.
    presses = Gtk.GestureMultiPress(widget=window, button=0)
    presses.set_propagation_phase(Gtk.PropagationPhase.CAPTURE)
    presses.connect("pressed", lambda gesture, *_: report("press %d" % gesture.get_current_button()))
    window.connect("notify::is-active", lambda *_: report("active" if window.is_active() else "inactive"))

    def shown(*_):
        gdk_window = window.get_window()
        if isinstance(gdk_window, GdkX11.X11Window):
            report("window %d" % gdk_window.get_xid())
        report("ready")
        return False

    window.connect("map-event", shown)

    def run(command):
        if command == "text":
            after_pending_events(lambda: report("text " + entry.get_text()) or report("ok text"))

    read_commands(run, Gtk.main_quit)
    window.connect("destroy", lambda *_: Gtk.main_quit())
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
