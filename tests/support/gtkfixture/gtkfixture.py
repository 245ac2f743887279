#!/usr/bin/python3
# A GTK 3 application whose texts come from the desktop's own catalogues: a
# question box with GTK's standard OK and Cancel buttons, in the language
# the environment asks for (LANGUAGE). It prints "ready" once the box shows
# and quits at the end of its standard input.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def main():
    GLib.set_prgname("quintaro-gtk-fixture")
    dialog = Gtk.MessageDialog(message_type=Gtk.MessageType.QUESTION,
                               buttons=Gtk.ButtonsType.OK_CANCEL, text="Question")
    dialog.set_title("Question")

    def shown(*_):
        print("ready", flush=True)
        return False

    dialog.connect("map-event", shown)

    def input_read(fd, _condition):
        if os.read(fd, 4096):
            return True
        Gtk.main_quit()
        return False

    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(),
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, input_read)
    dialog.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
