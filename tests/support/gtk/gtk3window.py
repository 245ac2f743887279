"""The calculator on GTK 3 (see fixture.py), with its title bar drawn by
itself. GTK 3 tells its accessibility clients positions on screen."""

import sys

import gi
gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11, Gtk  # noqa: E402  GdkX11 gives the windows their X ids

import fixture  # noqa: E402


class Gtk3Fixture(fixture.Fixture):
    def __init__(self, title):
        super().__init__(Gtk)
        self.title = title
        self.window = None
        self.box = None
        self.grid = None

    def build(self):
        self.window = Gtk.Window(title=self.title)
        header = Gtk.HeaderBar(title=self.title, show_close_button=True)
        self.window.set_titlebar(header)
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        self.display = Gtk.Entry()
        self.display.get_accessible().set_name("Display")
        self.named["Display"] = self.display
        box.pack_start(self.display, False, False, 0)
        self.box = box
        self.show_keys(fixture.KEYS, fixture.COLUMNS)
        self.window.add(box)
        self.window.connect("destroy", lambda w: self.quit())
        self.window.connect("map-event", lambda w, e: self.shown() or False)
        self.window.show_all()

    def place_keypad(self, grid):
        if self.grid:
            self.box.remove(self.grid)
        self.grid = grid
        self.box.pack_start(grid, True, True, 0)
        grid.show_all()

    def append(self, widget, box=None):
        (box or self.box).pack_start(widget, False, False, 0)
        widget.show_all()

    def scrolled(self, child):
        window = Gtk.ScrolledWindow()
        window.add(child)
        return window

    def popover(self, child, widget):
        popover = Gtk.Popover.new(widget)
        popover.set_position(Gtk.PositionType.BOTTOM)
        popover.add(child)
        child.show()
        popover.popup()
        return popover

    def xid(self):
        window = self.window.get_window()
        return window.get_xid() if isinstance(window, GdkX11.X11Window) else 0

    def bounds(self, widget):
        allocation = widget.get_allocation()
        x, y = widget.translate_coordinates(self.window, 0, 0)
        return x, y, allocation.width, allocation.height

    def watch(self):
        kinds = {Gdk.EventType.BUTTON_PRESS: "press", Gdk.EventType.BUTTON_RELEASE: "release",
                 Gdk.EventType.SCROLL: "scroll"}

        def handle(event, *_data):
            kind = kinds.get(event.get_event_type())
            toplevel = self.window.get_window()
            if kind and toplevel:
                _, x, y = event.get_root_coords()
                _, left, top = toplevel.get_origin()
                button = event.get_button()[1] if kind != "scroll" else 0
                self.report_pointer(kind, button, x - left, y - top)
            Gtk.main_do_event(event)
        Gdk.Event.handler_set(handle)
        # Wheel events reach only windows that take them.
        self.window.add_events(Gdk.EventMask.SCROLL_MASK)

    def gtk_display(self):
        return Gdk.Display.get_default()

    def minimize(self):
        self.window.iconify()

    def present(self):
        self.window.present()

    def quit(self):
        Gtk.main_quit()


def main():
    title = sys.argv[sys.argv.index("--title") + 1] if "--title" in sys.argv[:-1] else "GTK 3 Calculator"
    app = Gtk3Fixture(title)
    app.build()
    app.take_commands()
    Gtk.main()


if __name__ == "__main__":
    main()
