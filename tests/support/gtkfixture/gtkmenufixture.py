#!/usr/bin/python3
# A GTK 3 window with a menu bar: "File" holds "New", "Open" and a submenu
# "Recent" with "First" and "Second". It prints "ready" once the window
# shows, "shown <menu>" and "hidden <menu>" as a menu pops up and down,
# "activated <item>" for each item chosen, and quits at the end of its
# standard input.
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(text):
    print(text, flush=True)


def menu_of(title, entries):
    menu = Gtk.Menu()
    menu.connect("show", lambda *_: say("shown " + title))
    menu.connect("hide", lambda *_: say("hidden " + title))
    for entry in entries:
        if isinstance(entry, tuple):
            label, children = entry
            item = Gtk.MenuItem(label=label)
            item.set_submenu(menu_of(label, children))
        else:
            item = Gtk.MenuItem(label=entry)
            item.connect("activate", lambda _, text=entry: say("activated " + text))
        menu.append(item)
    return menu


def main():
    GLib.set_prgname("quintaro-gtk-menu-fixture")
    window = Gtk.Window(title="Menus")
    window.set_default_size(360, 240)
    bar = Gtk.MenuBar()
    file_item = Gtk.MenuItem(label="File")
    file_item.set_submenu(menu_of("File", ["New", "Open", ("Recent", ["First", "Second"])]))
    bar.append(file_item)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.pack_start(bar, False, False, 0)
    box.pack_start(Gtk.Label(label="Pick an item"), True, True, 0)
    window.add(box)
    window.connect("map-event", lambda *_: say("ready") or False)

    def input_read(fd, _condition):
        if os.read(fd, 4096):
            return True
        Gtk.main_quit()
        return False

    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(),
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, input_read)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
