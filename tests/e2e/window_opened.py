#!/usr/bin/env python3
"""Runs a command that should open the game's window on $DISPLAY, as the
README's run command does, and checks that the window came up drawn: its
caption, its client size, the empty board painted. The command may have to
install and build first, so it gets long; it ends with the check.

    window_opened.py [--log FILE] [--timeout SECONDS] -- COMMAND..."""

import argparse
import os
import signal
import subprocess
import sys
import time

from Xlib import display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import CAPTION, Screen, board, fail  # noqa: E402

WIDTH, HEIGHT = 390, 470


def tail(path, lines=40):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", default=os.devnull)
    parser.add_argument("--timeout", type=float, default=1200)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    with open(args.log, "w") as log:
        program = subprocess.Popen(args.command, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
    try:
        d = display.Display()
        screen = Screen(d)
        end = time.monotonic() + args.timeout
        window = None
        while window is None:
            if program.poll() is not None:
                fail("the command ended with %d before a window came:\n%s"
                     % (program.returncode, tail(args.log)))
            if time.monotonic() > end:
                fail("no window in %d s:\n%s" % (args.timeout, tail(args.log)))
            window = (screen.windows(CAPTION) or [None])[0]
            time.sleep(0.2)
        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (WIDTH, HEIGHT):
            fail("client area %dx%d, not %dx%d" % (geometry.width, geometry.height, WIDTH, HEIGHT))
        # Drawn, not only mapped: every cell of the board shows its empty grey.
        end = time.monotonic() + 10
        while board(window):
            if time.monotonic() > end:
                fail("the window came up, but its board is not drawn")
            time.sleep(0.1)
        print("the window %r came up, %dx%d, its board drawn" % (CAPTION, WIDTH, HEIGHT))
    finally:
        if program.poll() is None:
            os.killpg(program.pid, signal.SIGTERM)
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(program.pid, signal.SIGKILL)
                program.wait()


if __name__ == "__main__":
    main()
