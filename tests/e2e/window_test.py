#!/usr/bin/env python3
"""Plays the real executable in a real X server (Xvfb), as a player would:
finds the window by its caption, checks its place, size and icon, clicks
"НОВАЯ ИГРА", sees a piece come into the top rows of the board, closes the
window as a window manager does and expects exit code 0. Without a display
the program must say so and fail."""

import os
import subprocess
import sys

from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from icons_check import check_picture  # noqa: E402
from xharness import GREY, Screen, fail, pixels, start_xvfb, stop, wait_for  # noqa: E402

LEFT, TOP, WIDTH, HEIGHT = 289, 124, 390, 470
BOARD_X, BOARD_Y = 10, 10


def main():
    exe = sys.argv[1]

    # Without a display the program must fail with a clear message.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run = subprocess.run([exe], env=env, capture_output=True, text=True, timeout=20)
    if run.returncode == 0:
        fail("started without a display and exited 0")
    if "display" not in run.stderr.lower():
        fail("no clear error without a display: %r" % run.stderr)

    server, name = start_xvfb(range(90, 140))
    game = None
    try:
        env = dict(os.environ, DISPLAY=name)
        game = subprocess.Popen([exe], env=env)
        d = display.Display(name)
        screen = Screen(d)
        window = screen.window()

        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (WIDTH, HEIGHT):
            fail("client area %dx%d" % (geometry.width, geometry.height))
        at = window.translate_coords(d.screen().root, 0, 0)
        if (-at.x, -at.y) != (LEFT, TOP):
            fail("client area at %d,%d" % (-at.x, -at.y))
        icon = window.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        if icon is None or list(icon.value[:2]) != [32, 32]:
            fail("no 32x32 icon")
        # After it, the larger sizes a desktop shows, each drawn for itself:
        # a smaller one stretched would repeat rows of the same shade.
        sizes, at = [], 0
        while at + 2 <= len(icon.value):
            w, h = icon.value[at], icon.value[at + 1]
            sizes.append((w, h))
            argb = icon.value[at + 2:at + 2 + w * h]
            rows = [[((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, (p >> 24) & 0xFF)
                     for p in argb[y * w:(y + 1) * w]] for y in range(h)]
            if len(sizes) > 1:
                problem = check_picture(w, w, h, rows)
                if problem:
                    fail("the window's %dx%d icon: %s" % (w, h, problem))
            at += 2 + w * h
        if at != len(icon.value) or not {(48, 48), (64, 64), (128, 128)} <= set(sizes):
            fail("the icon's sizes are %s" % sizes)

        board_top = lambda: pixels(window, BOARD_X, BOARD_Y, 300, 60)
        wait_for("the empty board", lambda: all(p == GREY for p in board_top()))

        # "НОВАЯ ИГРА" lies at client (315, 208), 74 x 22.
        screen.click(window, 315 + 37, 208 + 11)
        # Within a few ticks the first piece shows in the top four rows.
        wait_for("a piece in the top rows", lambda: any(p != GREY for p in board_top()))

        screen.close(window)
        code = game.wait(timeout=10)
        game = None
        if code != 0:
            fail("exit code %d after closing the window" % code)
        print("window test passed")
    finally:
        if game is not None:
            game.kill()
        stop(server)


if __name__ == "__main__":
    main()
