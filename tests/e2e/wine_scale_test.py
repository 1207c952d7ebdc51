#!/usr/bin/env python3
"""kirpal.exe under Wine at the display scalings players set (LogPixels in
HKCU\\Control Panel\\Desktop, where Wine reads it), with openbox on a
2560 x 1600 Xvfb of its own: at 96 dpi its client area is the designed
390 x 470; at each DPI of the table it is k times that, k being the DPI over
96 to the nearest, lowered until the frame fits the screen, and every
pixel is the 96 dpi picture's as a k x k square; a click on "НОВАЯ ИГРА"
at k times its place starts a game and Left moves the piece.

    wine_scale_test.py KIRPAL_EXE WINE...

WINE... is the command that runs a Windows program in the test's own prefix
(the build's emulator); the prefix keeps the last DPI set."""

import os
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import (Screen, board, fail, start_wm, start_xvfb, stop,  # noqa: E402
                      wait_for)
from wine_test import Game, settled  # noqa: E402

NUMBERS = range(460, 470)
SCREEN = (2560, 1600)
CLIENT = (390, 470)
NEW_GAME = (315 + 37, 208 + 11)
# LogPixels and the factor the program must choose on this screen.
CASES = [
    (144, 2),  # 150 %: 1.5 rounds up
    (192, 2),  # 200 %
    (384, 3),  # 400 %: at 4 the window is taller than the screen
]


def set_dpi(wine, env, dpi):
    # A program reads it as it starts; the prefix's running desktop need not
    # restart.
    subprocess.run(wine + ["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                           "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                   env=env, timeout=60, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def client_size(window):
    geometry = window.get_geometry()
    return geometry.width, geometry.height


def compare_enlarged(designed, enlarged, k, dpi):
    """Each designed pixel must be a k x k square of the same colour."""
    width = CLIENT[0] * k
    differ = [i for i, p in enumerate(enlarged)
              if p != designed[(i // width // k) * CLIENT[0] + i % width // k]]
    if differ:
        first = differ[0]
        x, y = first % width, first // width
        fail("at %d dpi %d of %d pixels are not the 96 dpi picture's as %dx%d squares; the "
             "first at %d,%d is %s, not %s as at %d,%d" % (
                 dpi, len(differ), len(enlarged), k, k, x, y, enlarged[first],
                 designed[(y // k) * CLIENT[0] + x // k], x // k, y // k))


def play_at(screen, window, k):
    """The pointer and the keys in designed pixels at k."""
    screen.click(window, NEW_GAME[0] * k, NEW_GAME[1] * k)
    screen.focus(window)
    def piece():
        # Two reads that agree: a fall redraws the piece in parts.
        cells = board(window, k)
        time.sleep(0.05)
        return cells if len(cells) == 4 and board(window, k) == cells else None
    before = wait_for("a piece after the click at %dx" % k, piece)
    screen.key("Left")
    # The piece may also fall meanwhile.
    moved = [frozenset((r + dr, c - 1) for r, c in before) for dr in range(3)]
    wait_for("the piece one column left at %dx" % k, lambda: board(window, k) in moved)


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        fail(__doc__)
    exe, wine = args[0], args[1:]
    server, name = start_xvfb(NUMBERS, "%dx%d" % SCREEN)
    wm = None
    games = []
    try:
        wm = start_wm("openbox", name)
        env = {k: v for k, v in os.environ.items() if k not in ("KIRPAL_SCALE", "GDK_SCALE")}
        env["DISPLAY"] = name
        d = display.Display(name)
        screen = Screen(d)
        subprocess.run(wine + ["wineboot", "--init"], env=env, timeout=300, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def start():
            # The pointer off every window: a flat button under it would
            # show its hover frame in one picture and not in another.
            xtest.fake_input(d, X.MotionNotify, x=SCREEN[0] - 1, y=SCREEN[1] - 1)
            d.sync()
            games.append(Game(screen, wine + [exe], env))
            return games[-1]

        set_dpi(wine, env, 96)
        game = start()
        if client_size(game.window) != CLIENT:
            fail("at 96 dpi the client area is %dx%d, not %dx%d" % (client_size(game.window)
                                                                    + CLIENT))
        designed = settled(game.window, CLIENT)
        game.close()
        print("96 dpi: %dx%d" % CLIENT, flush=True)

        for dpi, k in CASES:
            set_dpi(wine, env, dpi)
            game = start()
            want = (CLIENT[0] * k, CLIENT[1] * k)
            if client_size(game.window) != want:
                fail("at %d dpi the client area is %dx%d, not %dx%d (factor %d)"
                     % ((dpi,) + client_size(game.window) + want + (k,)))
            compare_enlarged(designed, settled(game.window, want), k, dpi)
            play_at(screen, game.window, k)
            game.close()
            print("%d dpi: %dx%d, factor %d, every pixel a %dx%d square; the click and Left "
                  "acted" % ((dpi,) + want + (k, k, k)), flush=True)
    finally:
        for game in games:
            game.kill()
        if wm is not None:
            stop(wm)
        stop(server)


if __name__ == "__main__":
    main()
