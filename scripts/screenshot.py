#!/usr/bin/python3
"""Takes a screenshot of the real game in play under a private Xvfb: starts
a game, drops a few pieces left and right with the arrow keys, and captures
the window while the next piece falls. Debian's python3 with python3-xlib
and ImageMagick's import and convert.

  scripts/screenshot.py [--exe build/kirpal] [--out docs/screenshot.png]
                        [--column FILE] [--zoom N] [--pieces N]

--column also writes the window's right-hand column (buttons, preview,
score and level) enlarged N times without smoothing (default 4), the view
used to judge the captions."""

import argparse
import os
import random
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from xharness import CAPTION, Screen, start_xvfb, stop  # noqa: E402

NEW_GAME = (315 + 37, 208 + 11)  # the button's centre, in client coordinates
# The column right of the board: from the groove under the "?" button's left
# end to the window's edge, down to below the pause button.
COLUMN = (306, 0, 84, 260)
TICK = 1.0  # seconds between two steps of a fresh window's piece


def capture(window_id, path, name, crop=None, zoom=1):
    """The window's client area as a PNG, cropped and enlarged pixel for pixel."""
    args = ["import", "-display", name, "-window", str(window_id), "png:-"]
    shot = subprocess.run(args, check=True, capture_output=True).stdout
    convert = ["convert", "png:-"]
    if crop:
        convert += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
    if zoom != 1:
        convert += ["-scale", "%d%%" % (zoom * 100)]
    subprocess.run(convert + [path], input=shot, check=True)


def play(screen, window, pieces, rng):
    """Drops pieces across the board as a player would."""
    screen.focus(window)
    screen.click(window, *NEW_GAME)
    for _ in range(pieces):
        time.sleep(TICK * 1.2)  # the next piece has come in
        for _ in range(rng.randrange(4)):
            screen.key("Up")
        shift = rng.randrange(-9, 10)
        for _ in range(abs(shift)):
            screen.key("Left" if shift < 0 else "Right")
        screen.key("Down")
    time.sleep(TICK * 3.5)  # the next piece is on the board


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", default=os.path.join(HERE, "..", "build", "kirpal"))
    parser.add_argument("--out", default=os.path.join(HERE, "..", "docs", "screenshot.png"))
    parser.add_argument("--column", help="also write the zoomed right-hand column here")
    parser.add_argument("--zoom", type=int, default=4)
    parser.add_argument("--pieces", type=int, default=9)
    parser.add_argument("--seed", type=int, default=7, help="of the moves, not of the pieces")
    options = parser.parse_args()

    server, name = start_xvfb(range(360, 380))
    game = None
    try:
        env = dict(os.environ, DISPLAY=name)
        env.pop("KIRPAL_SCALE", None)
        game = subprocess.Popen([options.exe], env=env)
        d = display.Display(name)
        screen = Screen(d)
        window = screen.window(CAPTION)
        play(screen, window, options.pieces, random.Random(options.seed))
        # The column with the pointer still over "НОВАЯ ИГРА", so that its
        # frame shows how the caption fits; the window with the pointer away.
        if options.column:
            capture(window.id, options.column, name, COLUMN, options.zoom)
        at = window.translate_coords(d.screen().root, 0, 0)
        xtest.fake_input(d, X.MotionNotify, x=-at.x + 150, y=-at.y + 460)
        d.sync()
        time.sleep(0.2)
        capture(window.id, options.out, name)
        screen.close(window)
        game.wait(timeout=10)
        game = None
    finally:
        if game is not None:
            game.kill()
        stop(server)
    print(options.out)


if __name__ == "__main__":
    main()
