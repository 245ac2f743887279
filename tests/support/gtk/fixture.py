"""What the toolkit fixtures share.

A fixture is a small calculator of one toolkit, written with PyGObject: a
window with a title bar of its own drawing (a header bar), a display and a
keypad. It reports on standard output, a line each, and takes commands on
standard input:

  geometry    reports "window <X window id>" and, for each named widget,
              "bounds <name> <x> <y> <width> <height>" relative to the X
              window
  minimize    minimises the window
  present     brings it back and to the front
  hide <name> hides a named widget, as an application's View menu does
  show <name> shows it again
  disable <name>  makes it insensitive (greyed out)
  scientific  puts the keypad of the scientific mode in place of the
              basic one: a column of functions beside the same keys
  tooltips    gives the keys the tooltips of their mode, as some
              calculators do
  history     shows the history below the keypad: a list of results
              ("Result1" ...), a few rows high, that scrolls, and a
              "Clear" button below it
  scroll <y>  scrolls the history to <y> pixels from its top
  drift       keeps the history scrolling, from its top to its end and
              back, a few pixels every few milliseconds, until "still",
              which puts it back at its top and reports "stopped" at once
  popover <name>  shows a popover below a named widget, with a large
              "Paste" button in it
  popdown     closes it
  tooltip <name>  (GTK 3) shows a tool tip beside a named widget, in a
              window as the toolkit shows one, until "popdown"
  popup <name>  (GTK 3) shows a pop-up window beside a named widget that is
              neither a menu nor a tool tip and holds no pointer (as a
              program's own notice does), until "popdown"
  slow        (GTK 3) adds a button "Slow" below the keypad, which
              "stall <ms>" makes slow: the next time its actions are
              listed, the program answers and is then too busy to do
              anything for <ms>
  busy <ms>   answers, then is too busy to do anything for <ms>
  watch       from then on reports each press, release and scroll of the
              pointer that reaches the window: "pointer <press|release|
              scroll> <button> <x> <y>", relative to the X window (GTK 3
              only: PyGObject does not take GTK 4's events)
  ping        nothing: all said before it has been said, also of the
              pointer events that the X server sent before it
  text        reports "text <what the display holds>"

each answered with "ok <command>" once done. "ready" follows the first
geometry once the window shows; "pressed <key>" tells a key pressed. The
fixture quits at the end of its input.
"""

import os
import sys
import time

from gi.repository import GLib

KEYS = ["7", "8", "9", "/",
        "4", "5", "6", "*",
        "1", "2", "3", "-",
        "0", ".", "=", "+"]
COLUMNS = 4
SCIENTIFIC_KEYS = ["7", "8", "9", "/", "tan",
                   "4", "5", "6", "*", "sin",
                   "1", "2", "3", "-", "cos",
                   "0", ".", "=", "+", "^"]
SCIENTIFIC_COLUMNS = 5
RESULTS = ["Result%d" % n for n in range(1, 9)]


def report(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Fixture:
    """The toolkit's part: build(), place_keypad(grid) (in place of the one
    shown), append(widget, box) (at the end of the box, by default the
    window's, below the keypad), scrolled(child),
    popover(child, widget), xid(), bounds(widget) (within the X window of
    surface_xid(widget), by default the window's), minimize(), present(),
    watch() (report_pointer() for each press, release and scroll, where
    the toolkit can),
    gtk_display() and quit()."""

    def __init__(self, gtk):
        self.gtk = gtk
        self.named = {}
        self.display = None
        self.keys = []
        self.history = None
        self.shown_popover = None
        self.shown_windows = []
        self.drifting = None

    def show_keys(self, keys, columns):
        grid = self.gtk.Grid(row_spacing=4, column_spacing=4)
        for name in [name for name in self.named if name in SCIENTIFIC_KEYS]:
            del self.named[name]
        self.keys = []
        for index, key in enumerate(keys):
            button = self.gtk.Button(label=key)
            button.connect("clicked", lambda b, k=key: self.key_pressed(k))
            grid.attach(button, index % columns, index // columns, 1, 1)
            self.named[key] = button
            self.keys.append(button)
        self.place_keypad(grid)

    def scientific(self):
        self.show_keys(SCIENTIFIC_KEYS, SCIENTIFIC_COLUMNS)

    def tooltips(self):
        mode = "scientific" if len(self.keys) == len(SCIENTIFIC_KEYS) else "basic"
        for button in self.keys:
            button.set_tooltip_text("Key of the %s keypad" % mode)

    def show_history(self):
        if self.history:
            return
        rows = self.gtk.Box(orientation=self.gtk.Orientation.VERTICAL, spacing=0)
        for result in RESULTS:
            button = self.gtk.Button(label=result)
            button.connect("clicked", lambda b, r=result: self.key_pressed(r))
            self.append(button, rows)
            self.named[result] = button
        self.history = self.scrolled(rows)
        self.history.set_min_content_height(90)
        self.history.set_policy(self.gtk.PolicyType.NEVER, self.gtk.PolicyType.ALWAYS)
        self.append(self.history)
        clear = self.gtk.Button(label="Clear")
        clear.connect("clicked", lambda b: self.key_pressed("Clear"))
        self.named["Clear"] = clear
        self.append(clear)

    def add_slow_button(self):
        button = self.slow_button()
        button.connect("clicked", lambda b: self.key_pressed("Slow"))
        self.named["Slow"] = button
        self.append(button)

    def scroll(self, y):
        self.history.get_vadjustment().set_value(float(y))

    def drift(self):
        adjustment = self.history.get_vadjustment()
        step = [4]

        def move():
            end = adjustment.get_upper() - adjustment.get_page_size()
            value = adjustment.get_value() + step[0]
            if value <= 0 or value >= end:
                step[0] = -step[0]
            adjustment.set_value(min(max(value, 0), end))
            return True
        self.drifting = GLib.timeout_add(4, move)

    def still(self):
        if self.drifting:
            GLib.source_remove(self.drifting)
            self.drifting = None
            self.history.get_vadjustment().set_value(0)
        report("stopped")

    def show_popover(self, widget):
        paste = self.gtk.Button(label="Paste")
        paste.set_size_request(160, 80)
        paste.connect("clicked", lambda b: self.key_pressed("Paste"))
        self.named["Paste"] = paste
        self.shown_popover = self.popover(paste, widget)

    def popdown(self):
        if self.shown_popover:
            self.shown_popover.popdown()
        for window in self.shown_windows:
            window.destroy()
        self.shown_windows = []

    def busy(self, line, milliseconds):
        report("ok " + line)
        time.sleep(milliseconds / 1000)

    def surface_xid(self, widget):
        return self.xid()

    def report_pointer(self, kind, button, x, y):
        report("pointer %s %d %d %d" % (kind, button, round(x), round(y)))

    def key_pressed(self, key):
        self.display.set_text(self.display.get_text() + key)
        report("pressed " + key)

    def report_geometry(self):
        report("window %d" % self.xid())
        for name, widget in self.named.items():
            x, y, width, height = self.bounds(widget)
            line = "bounds %s %d %d %d %d" % (name, x, y, width, height)
            # A widget shown in an X window of its own (a GTK 4 popover)
            # names that window.
            surface = self.surface_xid(widget)
            report(line if surface == self.xid() else "%s %d" % (line, surface))

    def shown(self):
        # Laid out and mapped by the next turns of the loop.
        GLib.timeout_add(300, self._ready)

    def _ready(self):
        self.report_geometry()
        report("ready")
        return False

    def run_command(self, line):
        if line == "text":
            self.report_text()
            return
        if line == "ping":
            # The events that the server sent before its answer to a round
            # trip are handled before this idle turn of the loop.
            self.gtk_display().sync()
            GLib.idle_add(lambda: report("ok ping"))
            return
        handlers = {"geometry": lambda: None, "minimize": self.minimize, "present": self.present,
                    "scientific": self.scientific, "tooltips": self.tooltips, "history": self.show_history,
                    "popdown": self.popdown, "watch": getattr(self, "watch", None)}
        command, _, name = line.partition(" ")
        if command == "busy" and name.isdigit():
            self.busy(line, int(name))
            return
        if command == "stall" and name.isdigit() and hasattr(self, "stall"):
            handlers[line] = lambda: self.stall(int(name))
        if line == "slow" and hasattr(self, "slow_button") and "Slow" not in self.named:
            handlers[line] = self.add_slow_button
        if command == "scroll" and name.isdigit() and self.history:
            handlers[line] = lambda: self.scroll(int(name))
        if line == "drift" and self.history:
            handlers[line] = self.drift
        handlers["still"] = self.still
        widget = self.named.get(name)
        if widget is not None:
            handlers = {"hide": lambda: widget.set_visible(False), "show": lambda: widget.set_visible(True),
                        "disable": lambda: widget.set_sensitive(False),
                        "popover": lambda: self.show_popover(widget)}
            if hasattr(self, "popup_window"):
                handlers["tooltip"] = lambda: self.shown_windows.append(self.popup_window(widget, True))
                handlers["popup"] = lambda: self.shown_windows.append(self.popup_window(widget, False))
        handler = handlers.get(command if widget is not None else line)
        if handler is None:
            report("unknown " + line)
            return
        handler()

        def answer():
            self.report_geometry()
            report("ok " + line)
            return False
        GLib.timeout_add(200, answer)

    def report_text(self):
        report("text " + self.display.get_text())
        report("ok text")

    def take_commands(self):
        self._pending = b""
        os.set_blocking(sys.stdin.fileno(), False)
        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(),
                              GLib.IOCondition.IN | GLib.IOCondition.HUP, self._read)

    def _read(self, fd, condition):
        try:
            data = os.read(fd, 4096)
        except BlockingIOError:
            return True
        if not data:
            self.quit()
            return False
        self._pending += data
        while b"\n" in self._pending:
            line, self._pending = self._pending.split(b"\n", 1)
            self.run_command(line.decode("utf-8").strip())
        return True
