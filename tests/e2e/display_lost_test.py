#!/usr/bin/env python3
"""The X server goes away under a running game: the program must end, not
hang, and say why."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import CAPTION, Screen, fail, start_xvfb  # noqa: E402

from Xlib import display  # noqa: E402


def main():
    exe = sys.argv[1]
    server, name = start_xvfb(range(140, 160))
    game = None
    try:
        game = subprocess.Popen([exe], env=dict(os.environ, DISPLAY=name),
                                stderr=subprocess.PIPE, text=True)
        d = display.Display(name)
        Screen(d).window()
        d.close()
        server.kill()
        server.wait()
        # A killed server leaves its lock behind; free the number again.
        number = name.lstrip(":")
        for path in ("/tmp/.X%s-lock" % number, "/tmp/.X11-unix/X%s" % number):
            if os.path.exists(path):
                os.remove(path)
        try:
            _, err = game.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the program hangs after the display went away")
        if game.returncode == 0:
            fail("exit code 0 after losing the display")
        if "display" not in err.lower():
            fail("no word about the display: %r" % err)
        game = None
        print("display lost test passed (%s)" % CAPTION)
    finally:
        if game is not None:
            game.kill()
        if server.poll() is None:
            server.kill()


if __name__ == "__main__":
    main()
