#!/usr/bin/python3
# A GTK 3 application that asks its questions in dialogs of one kind, whose
# buttons carry nothing but their labels: "save" (Cancel, OK), "delete" (No,
# Cancel), "replace" (No, Cancel, OK) and "changes" (Close, Apply); and
# dialogs whose buttons have tooltips too: "document" (Cancel, Save),
# "discard" (Cancel, Discard), "settings" (Cancel, Keep) and "apply" (Apply,
# Close). It shows "save" and prints
# "ready"; the command "show <dialog>" closes the dialog shown and shows
# that one, answered with "ok show <dialog>" once it shows; "ping" is
# answered once the pointer events that the X server sent before it are
# handled. It prints "clicked <dialog> <button>" for each button pressed, and
# quits at the end of its standard input.
import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

from fixtureinput import after_pending_events, read_commands  # noqa: E402

DIALOGS = {
    "save": ("Save", "Save the changes?", ["_Cancel", "_OK"]),
    "delete": ("Delete", "Delete the file?", ["_No", "_Cancel"]),
    "replace": ("Replace", "Replace the file?", ["_No", "_Cancel", "_OK"]),
    "changes": ("Apply", "Apply the changes?", ["_Close", "_Apply"]),
    "document": ("Document", "Save the document?", ["_Cancel", "_Save"]),
    "discard": ("Document", "Discard the document?", ["_Cancel", "_Discard"]),
    "settings": ("Settings", "Keep the settings?", ["_Cancel", "_Keep"]),
    "apply": ("Settings", "Apply the settings?", ["_Apply", "_Close"]),
}
TOOLTIPS = {
    "_Save": "Save the document", "_Discard": "Throw the changes away", "_Keep": "Keep the settings",
    "_Apply": "Apply the settings", "_Close": "Close the window",
}
TOOLTIP_DIALOGS = {"document", "discard", "settings", "apply"}


def say(text):
    print(text, flush=True)


class Dialogs:
    def __init__(self):
        self.shown = None

    def show(self, name):
        first = self.shown is None
        if self.shown:
            self.shown.destroy()
        title, question, buttons = DIALOGS[name]
        dialog = Gtk.MessageDialog(message_type=Gtk.MessageType.QUESTION, buttons=Gtk.ButtonsType.NONE,
                                   text=question)
        dialog.set_title(title)
        for index, label in enumerate(buttons):
            button = dialog.add_button(label, index)
            if name in TOOLTIP_DIALOGS:
                button.set_tooltip_text(TOOLTIPS.get(label, "Leave it as it is"))
        dialog.connect("response", lambda _d, index: say("clicked %s %s" % (name, buttons[index].strip("_")))
                       if index >= 0 else None)
        dialog.connect("map-event", lambda *_: say("ready" if first else "ok show " + name) or False)
        dialog.show_all()
        self.shown = dialog

    def run_command(self, line):
        command, _, name = line.partition(" ")
        if command == "show" and name in DIALOGS:
            self.show(name)
        elif line == "ping":
            after_pending_events(lambda: say("ok ping"))


def main():
    GLib.set_prgname("quintaro-gtk-dialogs-fixture")
    dialogs = Dialogs()
    read_commands(dialogs.run_command, Gtk.main_quit)
    dialogs.show("save")
    Gtk.main()


if __name__ == "__main__":
    main()
