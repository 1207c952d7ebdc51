#!/usr/bin/env python3
"""The real executable on a large screen (Xvfb 3840 x 2160): at scale 1 it
is the designed 390 x 470 window, and "НОВАЯ ИГРА" fits its button with a
word space; with the X resource Xft.dpi 192 (set with xrdb, as desktops do)
it is 780 x 940, every pixel the scale-1 picture's enlarged to a 2 x 2
square, the about box twice as large too, and clicks and keys act as at
scale 1; KIRPAL_SCALE=3 makes it 1170 x 1410 whatever the resources say;
and a KIRPAL_SCALE out of range is reported in one line and gives scale 1."""

import os
import subprocess
import sys
import time

from Xlib import display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import (CAPTION, Screen, board, fail, pixels, start_xvfb, stop,  # noqa: E402
                      wait_for)

WIDTH, HEIGHT = 390, 470
ABOUT_CAPTION = "О программе . . ."
NEW_GAME = (315, 208, 74, 22)  # the button, in designed client pixels
ABOUT = (315 + 37, 8 + 11)


def environment(name, **extra):
    env = {k: v for k, v in os.environ.items() if k not in ("KIRPAL_SCALE", "GDK_SCALE")}
    env.update(DISPLAY=name, **extra)
    return env


class Game:
    """One run of the game, its window and what it wrote to standard error."""

    def __init__(self, exe, d, name, **extra):
        self.d, self.screen = d, Screen(d)
        self.process = subprocess.Popen([exe], env=environment(name, **extra),
                                        stderr=subprocess.PIPE, text=True)
        self.window = self.screen.window(CAPTION)

    def client(self):
        geometry = self.window.get_geometry()
        return geometry.width, geometry.height

    def picture(self):
        """The whole client area, once two reads agree (no paint half done)."""
        w, h = self.client()

        def steady():
            first = pixels(self.window, 0, 0, w, h)
            time.sleep(0.05)
            return first if pixels(self.window, 0, 0, w, h) == first else None
        return wait_for("a steady picture", steady)

    def close(self):
        self.screen.close(self.window)
        code = self.process.wait(timeout=10)
        stderr = self.process.stderr.read()
        self.process = None
        if code != 0:
            fail("exit code %d after closing the window; stderr: %r" % (code, stderr))
        return stderr

    def kill(self):
        if self.process is not None:
            self.process.kill()
            self.process.wait()


def check_caption(picture):
    """The new-game caption at scale 1: columns of its button inked where a
    pixel is bluer than any of the plain background below the buttons (the
    caption's sky blue leans to blue, the stone texture does not)."""
    def at(x, y):
        return picture[y * WIDTH + x]
    tint = lambda p: p[2] - p[0]
    background = max(tint(at(x, y)) for y in range(300, 460) for x in range(314, 390))
    left, top, width, height = NEW_GAME
    inked = [any(tint(at(x, y)) > background for y in range(top, top + height))
             for x in range(left, left + width)]
    if not any(inked):
        fail("no caption on the new-game button")
    first = inked.index(True)
    last = len(inked) - 1 - inked[::-1].index(True)
    if first < 1 or last > width - 2:
        fail("the caption fills columns %d..%d of its %d-pixel button" % (first, last, width))
    space = run = 0
    for column in inked[first:last + 1]:
        run = 0 if column else run + 1
        space = max(space, run)
    if space < 3:
        fail("the words of the caption are %d columns apart" % space)
    return first, width - 1 - last, space


def about_box(game, k):
    """Opens the about box with a click, returns its client size, closes it."""
    game.screen.click(game.window, ABOUT[0] * k, ABOUT[1] * k)
    box = game.screen.window(ABOUT_CAPTION)
    geometry = box.get_geometry()
    game.screen.key("Return")
    wait_for("the about box gone", lambda: not game.screen.windows(ABOUT_CAPTION))
    return geometry.width, geometry.height


def play_at(game, k):
    """A click on "НОВАЯ ИГРА" starts a game; Left moves its piece."""
    game.screen.focus(game.window)
    left, top, width, height = NEW_GAME
    game.screen.click(game.window, (left + width // 2) * k, (top + height // 2) * k)

    def whole_piece():
        cells = board(game.window, k)
        return cells if len(cells) == 4 and min(c for _, c in cells) > 0 else None
    before = wait_for("a piece after the click", whole_piece, timeout=10)
    game.screen.key("Left")
    shifted = lambda dr: frozenset((r + dr, c - 1) for r, c in before)
    wait_for("the piece one column left", lambda: board(game.window, k) in (shifted(0), shifted(1)),
             timeout=5)


def main():
    exe = sys.argv[1]
    # Display numbers apart from the other end-to-end tests'.
    server, name = start_xvfb(range(300, 330), "3840x2160")
    game = None
    try:
        d = display.Display(name)

        game = Game(exe, d, name)
        if game.client() != (WIDTH, HEIGHT):
            fail("at scale 1 the client area is %dx%d" % game.client())
        designed = game.picture()
        free_left, free_right, space = check_caption(designed)
        about_designed = about_box(game, 1)
        game.close()

        subprocess.run(["xrdb", "-display", name, "-merge"], input="Xft.dpi: 192\n", text=True,
                       check=True)
        game = Game(exe, d, name)
        if game.client() != (2 * WIDTH, 2 * HEIGHT):
            fail("with Xft.dpi 192 the client area is %dx%d" % game.client())
        enlarged = game.picture()
        for y in range(2 * HEIGHT):
            for x in range(2 * WIDTH):
                if enlarged[y * 2 * WIDTH + x] != designed[(y // 2) * WIDTH + x // 2]:
                    fail("pixel %d,%d at scale 2 is %s, not %s as at %d,%d at scale 1" %
                         (x, y, enlarged[y * 2 * WIDTH + x], designed[(y // 2) * WIDTH + x // 2],
                          x // 2, y // 2))
        box = about_box(game, 2)
        if box != (2 * about_designed[0], 2 * about_designed[1]):
            fail("the about box is %dx%d at scale 2, %dx%d at scale 1" % (box + about_designed))
        play_at(game, 2)
        game.close()

        game = Game(exe, d, name, KIRPAL_SCALE="3")
        if game.client() != (3 * WIDTH, 3 * HEIGHT):
            fail("with KIRPAL_SCALE=3 the client area is %dx%d" % game.client())
        game.close()

        game = Game(exe, d, name, KIRPAL_SCALE="5")
        if game.client() != (WIDTH, HEIGHT):
            fail("with KIRPAL_SCALE=5 the client area is %dx%d" % game.client())
        stderr = game.close()
        if len(stderr.splitlines()) != 1 or "KIRPAL_SCALE" not in stderr:
            fail("KIRPAL_SCALE=5 should be reported in one line, not %r" % stderr)
        game = None

        print("scale test passed: caption %d and %d columns free, words %d apart" %
              (free_left, free_right, space))
    finally:
        if game is not None:
            game.kill()
        stop(server)


if __name__ == "__main__":
    main()
