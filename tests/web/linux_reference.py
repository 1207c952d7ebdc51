#!/usr/bin/python3
"""The picture the browser's page must equal: the Linux program's client area
before any input, on a private Xvfb (display :70 to :79), once it is drawn
and stays the same, written as raw RGBA rows (390 x 470 x 4 bytes).

    linux_reference.py LINUX_KIRPAL OUT
"""

import os
import subprocess
import sys
import time

from Xlib import display

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from xharness import CAPTION, Screen, fail, pixels, start_xvfb, stop, wait_for  # noqa: E402

CLIENT = (390, 470)


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    program, out = sys.argv[1], sys.argv[2]
    server, name = start_xvfb(range(70, 80), "1280x1024")
    game = None
    try:
        # At factor 1 whatever the machine's settings, as the page's test is.
        env = dict(os.environ, DISPLAY=name, KIRPAL_SCALE="1")
        env.pop("WAYLAND_DISPLAY", None)
        game = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        screen = Screen(display.Display(name))
        window = screen.window(CAPTION)

        def steady():
            first = pixels(window, 0, 0, *CLIENT)
            time.sleep(0.3)
            return first if len(set(first)) > 2 and pixels(window, 0, 0, *CLIENT) == first else None

        client = wait_for("a steady client area", steady, timeout=20)
        with open(out, "wb") as f:
            f.write(bytes(v for (r, g, b) in client for v in (r, g, b, 255)))
        print("the Linux program's client area: %dx%d pixels in %s" % (CLIENT + (out,)))
    finally:
        if game is not None and game.poll() is None:
            game.kill()
            game.wait()
        stop(server)


if __name__ == "__main__":
    main()
