#!/usr/bin/env python3
"""Two starts of the real program in the same second deal different pieces:
the seed is not the time in seconds. Each try starts two copies at once, each
on an X server of its own, just after a second begins, starts a game in each
and compares the first pieces (shape and colours); alike pieces by chance
happen in about one try of 49, so one of five tries must differ.

    seed_test.py KIRPAL
"""

import os
import subprocess
import sys
import time

from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import (BOARD_X, BOARD_Y, CAPTION, CELL, Screen, board, fail,  # noqa: E402
                      start_xvfb, stop, wait_for)

NEW_GAME = (315 + 37, 208 + 11)
NUMBERS = range(350, 360)  # display numbers of this test
TRIES = 5


def first_piece(window):
    """The piece on the board as its cells' colours, moved to the corner, so
    that how far it has fallen does not count."""
    cells = wait_for("the first piece", lambda: board(window))
    top = min(r for r, _ in cells)
    left = min(c for _, c in cells)
    piece = []
    for r, c in sorted(cells):
        image = window.get_image(BOARD_X + c * CELL + CELL // 2, BOARD_Y + r * CELL + CELL // 2,
                                 1, 1, X.ZPixmap, 0xFFFFFFFF)
        piece.append((r - top, c - left, bytes(image.data[:3])))
    return tuple(piece)


def one_try(exe, servers):
    # Both start early in the same second, as a player could start them.
    time.sleep(1.05 - time.time() % 1.0)
    games = [subprocess.Popen([exe], env=dict(os.environ, DISPLAY=name),
                              stderr=subprocess.PIPE, text=True) for _, name in servers]
    try:
        pieces = []
        for (_, name), game in zip(servers, games):
            screen = Screen(display.Display(name))
            window = screen.window(CAPTION)
            time.sleep(0.2)
            screen.click(window, *NEW_GAME)
            pieces.append(first_piece(window))
            screen.close(window)
            _, err = game.communicate(timeout=15)
            if game.returncode != 0 or err:
                fail("exit code %d, standard error %r" % (game.returncode, err))
        return pieces
    finally:
        for game in games:
            if game.poll() is None:
                game.kill()
                game.wait()


def main():
    exe = sys.argv[1]
    servers = []
    try:
        servers = [start_xvfb(NUMBERS) for _ in range(2)]
        for attempt in range(1, TRIES + 1):
            first, second = one_try(exe, servers)
            if first != second:
                print("try %d: the two starts dealt different first pieces" % attempt)
                print("seed test passed")
                return
            print("try %d: both starts dealt the same first piece" % attempt)
        fail("in %d tries two starts in the same second always dealt alike" % TRIES)
    finally:
        for server, _ in servers:
            stop(server)


if __name__ == "__main__":
    main()
