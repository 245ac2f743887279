# What the GTK fixture programs share: each takes commands from its standard
# input, a line each, and quits at its end, which the test closes to stop it.
import os
import sys

from gi.repository import Gdk, GLib


def read_commands(run, quit):
    pending = [b""]

    def input_read(fd, _condition):
        data = os.read(fd, 4096)
        if not data:
            quit()
            return False
        pending[0] += data
        while b"\n" in pending[0]:
            line, pending[0] = pending[0].split(b"\n", 1)
            run(line.decode("utf-8").strip())
        return True

    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(),
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, input_read)


def quit_at_end_of_input(quit):
    read_commands(lambda _line: None, quit)


def after_pending_events(answer):
    """Calls answer() once the events that the X server sent before now are
    handled: a round trip takes them in, and an idle turn of the loop comes
    after them."""
    Gdk.Display.get_default().sync()
    GLib.idle_add(lambda: answer() and False)
