#!/usr/bin/env python3
"""Runs a command on an X server of its own:

    with_xvfb.py [--screen WxHxD] command [argument...]

Xvfb picks a free display itself (-displayfd), so runs that start side by
side never race for a display number. The command gets DISPLAY; the server
ends with it, also when the run is terminated, and both end with this
script, however it ends."""

import ctypes
import os
import signal
import subprocess
import sys

PR_SET_PDEATHSIG = 1


def tied():
    """What a child runs before its program: it is killed when this script
    ends, or ends at once where the script already has."""
    parent = os.getpid()
    libc = ctypes.CDLL(None, use_errno=True)

    def tie():
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
        if os.getppid() != parent:
            os._exit(127)

    return tie


def main():
    arguments = sys.argv[1:]
    screen = "1920x1080x24"
    if len(arguments) >= 2 and arguments[0] == "--screen":
        screen, arguments = arguments[1], arguments[2:]
    if not arguments:
        sys.exit(__doc__)

    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=tied())
    os.close(write_end)
    with os.fdopen(read_end) as reported:
        number = reported.readline().strip()
    if not number:
        server.kill()
        sys.exit("with_xvfb.py: Xvfb did not start")

    command = subprocess.Popen(arguments, env=dict(os.environ, DISPLAY=":" + number), preexec_fn=tied())

    def forward(signum, _frame):
        command.send_signal(signum)

    for signum in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signum, forward)
    try:
        code = command.wait()
    finally:
        server.terminate()
        server.wait()
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
