# What the GTK fixture programs share: each quits at the end of its
# standard input, which the test closes to stop it.
import os
import sys

from gi.repository import GLib


def quit_at_end_of_input(quit):
    def input_read(fd, _condition):
        if os.read(fd, 4096):
            return True
        quit()
        return False

    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(),
                          GLib.IOCondition.IN | GLib.IOCondition.HUP, input_read)
