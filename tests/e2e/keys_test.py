#!/usr/bin/env python3
"""Plays the real executable in a real X server (Xvfb) with the keyboard:
starts a game, steers the falling piece with Left, Right, Up and Down and
sees it move, turn and drop in the board's pixels; opens the about box with
"?", finds it as a second top-level window while the board behind it keeps
changing, closes it with Enter and steers again; then closes the game as a
window manager does and expects exit code 0."""

import os
import subprocess
import sys
import time

from Xlib import X, display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import (CAPTION, COLS, ROWS, Screen, board, fail, start_xvfb,  # noqa: E402
                      stop, wait_for)

ABOUT_CAPTION = "О программе . . ."
NEW_GAME = (315 + 37, 208 + 11)  # centres of the buttons, in client coordinates
ABOUT = (315 + 37, 8 + 11)


def centre(d, window):
    """The centre of a window's client area on the screen."""
    at = window.translate_coords(d.screen().root, 0, 0)
    geometry = window.get_geometry()
    return -at.x + geometry.width // 2, -at.y + geometry.height // 2


def moved(cells, dr, dc):
    return frozenset((r + dr, c + dc) for r, c in cells)


def normalised(cells):
    """The shape of a set of cells, wherever it lies."""
    top, left = min(r for r, _ in cells), min(c for _, c in cells)
    return moved(cells, -top, -left)


def lowest(cells):
    return max(r for r, _ in cells)


def is_square(cells):
    return len({r for r, _ in cells}) == 2 and len({c for _, c in cells}) == 2


def main():
    exe = sys.argv[1]
    # Numbers apart from the other end-to-end tests', which may run alongside.
    server, name = start_xvfb(range(160, 220))
    game = None
    try:
        game = subprocess.Popen([exe], env=dict(os.environ, DISPLAY=name))
        d = display.Display(name)
        screen = Screen(d)
        window = screen.window(CAPTION)
        wait_for("the empty board", lambda: board(window) == frozenset())
        screen.focus(window)
        screen.click(window, *NEW_GAME)

        landed = set()  # cells of pieces that have come to rest

        def piece():
            return board(window) - landed

        def settled():
            """The piece, read twice alike: never half repainted."""
            def twice():
                first = piece()
                time.sleep(0.01)
                return first if len(first) == 4 and piece() == first else None
            return wait_for("the piece to settle", twice, timeout=5)

        def drop_and_land(what):
            """Down, then waits for the piece at the bottom and the next one."""
            before = settled()
            screen.key("Down")

            def at_bottom():
                after = piece()
                resting = any(r == ROWS - 1 or (r + 1, c) in landed for r, c in after)
                if len(after) == 4 and normalised(after) == normalised(before) and resting:
                    return after
                return None

            landed.update(wait_for(what, at_bottom, timeout=5))
            wait_for("the next piece", piece, timeout=5)

        # A piece whose turn shows (not the square), with its whole 4 x 4 box
        # on the board so that it may turn: lowest block in row 4 or lower.
        def ready():
            cells = piece()
            return cells if len(cells) == 4 and lowest(cells) >= 4 else None

        for _ in range(5):
            if not is_square(wait_for("a whole piece", ready, timeout=15)):
                break
            drop_and_land("the square at the bottom")
        else:
            fail("only squares came")

        def press_and_see(key, what, predicate):
            """Presses a key and waits for the piece to show its effect; a
            tick may step it down a row meanwhile."""
            before = settled()
            screen.key(key)
            wait_for(what, lambda: predicate(before, piece()), timeout=5)

        press_and_see("Left", "the piece one column left",
                      lambda b, a: a in (moved(b, 0, -1), moved(b, 1, -1)))
        press_and_see("Right", "the piece one column right",
                      lambda b, a: a in (moved(b, 0, 1), moved(b, 1, 1)))
        press_and_see("Up", "the piece turned",
                      lambda b, a: len(a) == 4 and normalised(a) != normalised(b))
        drop_and_land("the piece dropped to the bottom")

        # The about box: a window of its own over the main window, while the
        # game goes on behind it.
        screen.click(window, *ABOUT)
        about = screen.window(ABOUT_CAPTION)
        owner = about.get_wm_transient_for()
        if owner is None or owner.id != window.id:
            fail("the about box is not modal for the main window")
        if abs(centre(d, about)[0] - centre(d, window)[0]) > 2 \
                or abs(centre(d, about)[1] - centre(d, window)[1]) > 2:
            fail("the about box is not centred over the main window")
        shown = board(window)
        wait_for("the board changing behind the about box", lambda: board(window) != shown)
        screen.key("Return")  # the box took the keyboard when it opened
        wait_for("the about box gone", lambda: not screen.windows(ABOUT_CAPTION))

        # Back in the game, the keys act again.
        wait_for("the whole piece", lambda: len(piece()) == 4, timeout=10)
        press_and_see("Left", "the piece one column left after the about box",
                      lambda b, a: a in (moved(b, 0, -1), moved(b, 1, -1)))

        screen.close(window)
        code = game.wait(timeout=10)
        game = None
        if code != 0:
            fail("exit code %d after closing the window" % code)
        print("keys test passed")
    finally:
        if game is not None:
            game.kill()
            game.wait()
        stop(server)


if __name__ == "__main__":
    main()
