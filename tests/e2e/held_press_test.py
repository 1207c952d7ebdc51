#!/usr/bin/env python3
"""A press the window never saw released is forgotten when a box takes the
input: under a window manager, the left button is pressed on "<" and held
while the loss box opens, released over the box, and the box answered with
Enter; then one click on "НОВАЯ ИГРА" starts a game.

    held_press_test.py KIRPAL [WM]     WM: openbox (the default)
"""

import os
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import (CAPTION, Screen, board, fail, start_wm, start_xvfb,  # noqa: E402
                      stop, wait_for)

LOSS_CAPTION = "Ну наконец то..."
NEW_GAME = (315 + 37, 208 + 11)
LEVEL_DOWN = (328 + 11, 172 + 11)
LEVEL_UP = (352 + 11, 172 + 11)
NUMBERS = range(340, 350)  # display numbers of this test


def pointer_to(screen, window, x, y):
    """The pointer to client coordinates of a window."""
    cx, cy, _, _ = screen.client_rect(window)
    xtest.fake_input(screen.d, X.MotionNotify, x=cx + x, y=cy + y)
    screen.d.sync()
    time.sleep(0.05)


def button(screen, press):
    xtest.fake_input(screen.d, X.ButtonPress if press else X.ButtonRelease, 1)
    screen.d.sync()


def main():
    exe = sys.argv[1]
    wm_command = sys.argv[2] if len(sys.argv) > 2 else "openbox"
    server, name = start_xvfb(NUMBERS)
    wm = game = None
    try:
        wm = start_wm(wm_command, name)
        screen = Screen(display.Display(name))
        game = subprocess.Popen([exe], env=dict(os.environ, DISPLAY=name),
                                stderr=subprocess.PIPE, text=True)
        main_window = screen.window(CAPTION)
        wait_for("the window framed",
                 lambda: screen.cardinals(main_window, "_NET_FRAME_EXTENTS") is not None)
        time.sleep(0.3)
        # At level 10 the unsteered pieces pile up to the top within seconds.
        for _ in range(9):
            screen.click(main_window, *LEVEL_UP)
        screen.click(main_window, *NEW_GAME)
        pointer_to(screen, main_window, *LEVEL_DOWN)
        button(screen, True)
        box = wait_for("the loss box", lambda: (screen.windows(LOSS_CAPTION) or [None])[0],
                       timeout=60)
        wait_for("the box framed", lambda: screen.cardinals(box, "_NET_FRAME_EXTENTS"))
        _, _, bw, bh = screen.client_rect(box)
        pointer_to(screen, box, bw // 2, bh // 4)
        button(screen, False)
        screen.focus(box)
        screen.key("Return")
        wait_for("the loss box gone", lambda: not screen.windows(LOSS_CAPTION))
        # The lost game's board, once the window has repainted where the box
        # was; it stays as it is until a new game.
        time.sleep(0.3)
        lost = board(main_window)
        time.sleep(0.3)
        if board(main_window) != lost:
            fail("the board changed before the new game")

        screen.click(main_window, *NEW_GAME)
        wait_for("the new game to clear the board", lambda: board(main_window) != lost,
                 timeout=5)
        print("one click after the box started a game")
        screen.wm_close(main_window)
        try:
            _, err = game.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the game did not end after the window manager closed it")
        code, game = game.returncode, None
        if code != 0 or err:
            fail("exit code %d, standard error %r" % (code, err))
    finally:
        if game is not None:
            game.kill()
            game.wait()
        if wm is not None:
            stop(wm)
        stop(server)
    print("held press test passed")


if __name__ == "__main__":
    main()
