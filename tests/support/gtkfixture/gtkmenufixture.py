#!/usr/bin/python3
# A GTK 3 window with a menu bar: "File" holds "New", "Open", a submenu
# "Recent" with "First" and "Second", and "Close", which is greyed out
# (insensitive). "_Arithmetic" holds the submenus "Number _Bases" (with
# "_Decimal" and "_Hexadecimal") and "_Angles" (with "_Degrees" and
# "_Radians"), which is greyed out while its items are not; these labels
# have mnemonics and come from the fixture's own gettext catalogue (the text
# domain "quintaro-gtk-menu-fixture" in the folder $QUINTARO_FIXTURE_LOCALES,
# else $XDG_DATA_HOME/locale), in the language the environment asks for. It
# prints its X window ("window <id>") and "ready" once the window shows,
# "shown <menu>" and "hidden <menu>" as a menu pops up and down, "activated
# <item>" for each item chosen (the untranslated label without its mark),
# and quits at the end of its standard input. The command "modal" opens a
# modal dialog "Modal" with a button "Dismiss" (answered "ok modal" once it
# shows), which takes the window's input until "closemodal" closes it ("ok
# closemodal"); "reshowmodal" hides it and shows it again at once ("ok
# reshowmodal" once it shows). The command "second" shows a second window "Second" with a
# button "Other" ("clicked Other"), in the window group of the first;
# "grouped" shows a window "Grouped" with a button "Apart" ("clicked
# Apart") in a window group of its own, beside the dialog's. Each is
# answered "ok <command>" once its window shows.
import gettext
import os

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import GdkX11, GLib, Gtk  # noqa: E402,F401  GdkX11 gives the windows their X ids

from fixtureinput import read_commands  # noqa: E402


INSENSITIVE = {"Close", "_Angles"}
DOMAIN = "quintaro-gtk-menu-fixture"
LOCALES = os.environ.get("QUINTARO_FIXTURE_LOCALES") or os.path.join(
    os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share"), "locale")
_ = gettext.translation(DOMAIN, LOCALES, fallback=True).gettext


def item_labelled(label):
    # A label with a mark is the fixture's own, translated; the others are
    # shown as they stand.
    if "_" in label:
        return Gtk.MenuItem.new_with_mnemonic(_(label))
    return Gtk.MenuItem(label=label)


def say(text):
    print(text, flush=True)


def menu_of(title, entries):
    menu = Gtk.Menu()
    menu.connect("show", lambda *_: say("shown " + title))
    menu.connect("hide", lambda *_: say("hidden " + title))
    for entry in entries:
        if isinstance(entry, tuple):
            label, children = entry
            item = item_labelled(label)
            item.set_submenu(menu_of(label.replace("_", ""), children))
            item.set_sensitive(label not in INSENSITIVE)
        else:
            item = item_labelled(entry)
            item.connect("activate", lambda _item, text=entry.replace("_", ""): say("activated " + text))
            item.set_sensitive(entry not in INSENSITIVE)
        menu.append(item)
    return menu


def main():
    GLib.set_prgname("quintaro-gtk-menu-fixture")
    window = Gtk.Window(title="Menus")
    window.set_default_size(360, 240)
    bar = Gtk.MenuBar()
    file_item = Gtk.MenuItem(label="File")
    file_item.set_submenu(menu_of("File", ["New", "Open", ("Recent", ["First", "Second"]), "Close"]))
    bar.append(file_item)
    arithmetic = item_labelled("_Arithmetic")
    arithmetic.set_submenu(menu_of("Arithmetic", [("Number _Bases", ["_Decimal", "_Hexadecimal"]),
                                                  ("_Angles", ["_Degrees", "_Radians"])]))
    bar.append(arithmetic)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.pack_start(bar, False, False, 0)
    box.pack_start(Gtk.Label(label="Pick an item"), True, True, 0)
    window.add(box)

    def shown(*_):
        say("window %d" % window.get_window().get_xid())
        say("ready")
        return False

    window.connect("map-event", shown)

    modal = []
    shown_by = [""]  # the command that shows the modal dialog
    others = {}

    def show_other(command, title, label, y, own_group):
        other = Gtk.Window(title=title)
        if own_group:
            Gtk.WindowGroup().add_window(other)
        button = Gtk.Button(label=label)
        button.connect("clicked", lambda _b: say("clicked " + label))
        other.add(button)
        other.set_default_size(200, 100)
        other.move(900, y)
        other.connect("map-event", lambda *_: say("ok " + command) or False)
        others[command] = other
        other.show_all()

    def run_command(line):
        if line == "modal" and not modal:
            dialog = Gtk.Dialog(title="Modal", transient_for=window, modal=True)
            dialog.add_button("Dismiss", Gtk.ResponseType.CLOSE)
            dialog.connect("response", lambda d, _r: say("clicked Dismiss"))
            dialog.connect("map-event", lambda *_: say("ok " + shown_by[0]) or False)
            shown_by[0] = line
            modal.append(dialog)
            dialog.show_all()
        elif line == "reshowmodal" and modal:
            shown_by[0] = line
            modal[0].hide()
            modal[0].show()
        elif line == "second" and line not in others:
            show_other(line, "Second", "Other", 600, False)
        elif line == "grouped" and line not in others:
            show_other(line, "Grouped", "Apart", 800, True)
        elif line == "closemodal" and modal:
            modal.pop().destroy()
            GLib.idle_add(lambda: say("ok closemodal") or False)

    read_commands(run_command, Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
