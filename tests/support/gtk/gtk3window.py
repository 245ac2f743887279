"""The calculator on GTK 3 (see fixture.py), with its title bar drawn by
itself. GTK 3 tells its accessibility clients positions on screen."""

import sys
import time

import gi
gi.require_version("Atk", "1.0")
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Atk, Gdk, GdkX11, GLib, Gtk  # noqa: E402  GdkX11 gives the windows their X ids

import fixture  # noqa: E402


class StallingAccessible(Gtk.ButtonAccessible, Atk.Action):
    """A button's accessible that, once armed, makes the program too busy
    to do anything for a while right after it has listed its actions."""

    stall_ms = 0

    def do_get_n_actions(self):
        if StallingAccessible.stall_ms:
            milliseconds, StallingAccessible.stall_ms = StallingAccessible.stall_ms, 0
            # Before anything else the loop has to do, once the answer is sent.
            GLib.idle_add(lambda: time.sleep(milliseconds / 1000) or False, priority=GLib.PRIORITY_HIGH)
        return 1


class SlowButton(Gtk.Button):
    pass


SlowButton.set_accessible_type(StallingAccessible)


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

    def slow_button(self):
        return SlowButton(label="Slow")

    def stall(self, milliseconds):
        StallingAccessible.stall_ms = milliseconds

    def popup_window(self, widget, tooltip):
        # As GtkTooltip shows one: a pop-up window of the tool tip's kind;
        # else one of no kind.
        window = Gtk.Window(type=Gtk.WindowType.POPUP)
        if tooltip:
            window.set_type_hint(Gdk.WindowTypeHint.TOOLTIP)
        window.add(Gtk.Label(label="A tool tip" if tooltip else "A notice"))
        x, y = widget.translate_coordinates(self.window, 0, 0)
        _, origin_x, origin_y = self.window.get_window().get_origin()
        window.move(origin_x + x + widget.get_allocated_width() + 8, origin_y + y)
        window.show_all()
        return window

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
