"""The calculator on GTK 4 (see fixture.py). GTK 4 tells its accessibility
clients positions relative to its window only, and draws the window's
decorations itself, inside a larger X window. With QUINTARO_FIXTURE_TRACE
set, it writes each press and release that reaches the window to standard
error, with how far the history is scrolled then."""

import os
import sys
import time

import gi
gi.require_version("Gtk", "4.0")
gi.require_version("Gdk", "4.0")
gi.require_version("GdkX11", "4.0")
from gi.repository import Gdk, GdkX11, GLib, Gtk  # noqa: E402  GdkX11 gives the surfaces their X ids

import fixture  # noqa: E402


class Gtk4Fixture(fixture.Fixture):
    def __init__(self, title):
        super().__init__(Gtk)
        self.title = title
        self.loop = GLib.MainLoop()
        self.window = None
        self.box = None
        self.grid = None

    def build(self):
        self.window = Gtk.Window(title=self.title)
        self.window.set_titlebar(Gtk.HeaderBar())
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        self.display = Gtk.Entry()
        self.display.update_property([Gtk.AccessibleProperty.LABEL], ["Display"])
        self.named["Display"] = self.display
        box.append(self.display)
        self.box = box
        self.show_keys(fixture.KEYS, fixture.COLUMNS)
        self.window.set_child(box)
        self.window.connect("close-request", lambda w: self.quit() or False)
        self.window.connect("map", lambda w: self.shown())
        self.window.present()
        if os.environ.get("QUINTARO_FIXTURE_TRACE"):
            self.trace_presses()

    def trace_presses(self):
        # Each press and release that reaches the window, before its widgets
        # take it, with where the history is scrolled to then.
        gesture = Gtk.GestureClick(button=0)
        gesture.set_propagation_phase(Gtk.PropagationPhase.CAPTURE)

        def trace(what, x, y):
            scrolled = self.history.get_vadjustment().get_value() if self.history else -1
            row = self.bounds(self.named["Result2"]) if "Result2" in self.named else None
            sys.stderr.write("trace %d %s %d %d scrolled %d Result2 %s\n"
                             % (time.monotonic() * 1000 % 1000000, what, x, y, scrolled, row))
            sys.stderr.flush()
        gesture.connect("pressed", lambda g, n, x, y: trace("press", x, y))
        gesture.connect("released", lambda g, n, x, y: trace("release", x, y))
        gesture.connect("cancel", lambda g, s: trace("cancel", -1, -1))
        self.window.add_controller(gesture)

    def place_keypad(self, grid):
        if self.grid:
            self.box.remove(self.grid)
        self.grid = grid
        self.box.append(grid)

    def append(self, widget, box=None):
        (box or self.box).append(widget)

    def scrolled(self, child):
        window = Gtk.ScrolledWindow()
        window.set_child(child)
        return window

    def popover(self, child, widget):
        popover = Gtk.Popover()
        popover.set_position(Gtk.PositionType.BOTTOM)
        popover.set_child(child)
        popover.set_parent(widget)
        popover.popup()
        return popover

    def xid(self):
        surface = self.window.get_surface()
        return surface.get_xid() if isinstance(surface, GdkX11.X11Surface) else 0

    def surface_xid(self, widget):
        surface = (widget.get_native() or self.window).get_surface()
        return surface.get_xid() if isinstance(surface, GdkX11.X11Surface) else 0

    def bounds(self, widget):
        # Within the surface that shows it: the window's, or a popover's.
        native = widget.get_native() or self.window
        found, rect = widget.compute_bounds(native)
        if not found:
            return 0, 0, 0, 0
        # The native's widget lies within its surface past the shadow.
        dx, dy = native.get_surface_transform()
        return (round(rect.get_x() + dx), round(rect.get_y() + dy),
                round(rect.get_width()), round(rect.get_height()))

    def gtk_display(self):
        return Gdk.Display.get_default()

    def minimize(self):
        self.window.minimize()

    def present(self):
        self.window.present()

    def quit(self):
        self.loop.quit()


def main():
    title = sys.argv[sys.argv.index("--title") + 1] if "--title" in sys.argv[:-1] else "GTK 4 Calculator"
    Gtk.init()
    app = Gtk4Fixture(title)
    app.build()
    app.take_commands()
    app.loop.run()


if __name__ == "__main__":
    main()
