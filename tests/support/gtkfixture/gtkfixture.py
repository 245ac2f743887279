#!/usr/bin/python3
# A GTK 3 application whose texts come from the desktop's own catalogues: a
# question box with GTK's standard OK and Cancel buttons, in the language
# the environment asks for (LANGUAGE). It prints "ready" once the box shows
# and quits at the end of its standard input.
import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

from fixtureinput import quit_at_end_of_input  # noqa: E402


def main():
    GLib.set_prgname("quintaro-gtk-fixture")
    dialog = Gtk.MessageDialog(message_type=Gtk.MessageType.QUESTION,
                               buttons=Gtk.ButtonsType.OK_CANCEL, text="Question")
    dialog.set_title("Question")

    def shown(*_):
        print("ready", flush=True)
        return False

    dialog.connect("map-event", shown)

    quit_at_end_of_input(Gtk.main_quit)
    dialog.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
