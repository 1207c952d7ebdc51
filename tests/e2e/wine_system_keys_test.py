#!/usr/bin/env python3
"""kirpal.exe under Wine on an X server of its own with no window manager,
so that the keys a window manager would take reach Wine and the program's
window procedure: with a game going, Alt+Space opens the window's system
menu while the pieces go on falling behind it; Escape closes it, and once
a second Escape has left the menu mode Left moves the piece; Alt+F4 ends
the program with exit code 0.

    wine_system_keys_test.py KIRPAL_EXE WINE...

WINE... is the command that runs a Windows program in the test's own prefix
(the build's emulator)."""

import os
import subprocess
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import Screen, board, fail, start_xvfb, stop, wait_for  # noqa: E402
from wine_test import NEW_GAME, Game  # noqa: E402

NUMBERS = range(470, 480)


def chord(d, *names):
    """Keys pressed in order and released in reverse, as a player holds Alt."""
    codes = [d.keysym_to_keycode(XK.string_to_keysym(name)) for name in names]
    for code in codes:
        xtest.fake_input(d, X.KeyPress, code)
    for code in reversed(codes):
        xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


def menus(d, window):
    """The viewable pop-ups over the game's window: Wine makes a menu an
    override-redirect window transient for its owner's."""
    found = []
    for w in d.screen().root.query_tree().children:
        try:
            if not w.get_attributes().override_redirect:
                continue
            if w.get_attributes().map_state != X.IsViewable:
                continue
            owner = w.get_full_property(d.intern_atom("WM_TRANSIENT_FOR"), X.AnyPropertyType)
            if owner is not None and list(owner.value) == [window.id]:
                found.append(w)
        except Exception:  # the window went away meanwhile
            continue
    return found


def steady_board(window):
    """The board once two reads agree: a fall redraws the piece in parts."""
    def steady():
        first = board(window)
        time.sleep(0.05)
        return first if first and board(window) == first else None
    return wait_for("a steady board", steady)


def moves_left(d, screen, window, what):
    """Left moves the piece one column, as it falls meanwhile."""
    before = steady_board(window)
    screen.key("Left")
    moved = [frozenset((r + dr, c - 1) for r, c in before) for dr in range(3)]
    end = time.monotonic() + 10
    while time.monotonic() < end:
        if board(window) in moved:
            return
        time.sleep(0.02)
    fail("Left did not move the piece %s: %s before, %s after, %d menus open"
         % (what, sorted(before), sorted(board(window)), len(menus(d, window))))


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        fail(__doc__)
    exe, wine = args[0], args[1:]
    server, name = start_xvfb(NUMBERS, "1280x1024")
    game = None
    try:
        env = dict(os.environ, DISPLAY=name)
        d = display.Display(name)
        screen = Screen(d)
        subprocess.run(wine + ["wineboot", "--init"], env=env, timeout=300, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        game = Game(screen, wine + [exe], env)
        window = game.window
        screen.click(window, *NEW_GAME)
        wait_for("a piece", lambda: board(window))
        # No window manager gives the keyboard to a window.
        screen.focus(window)
        moves_left(d, screen, window, "before the system menu")

        chord(d, "Alt_L", "space")
        menu = wait_for("the system menu after Alt+Space", lambda: menus(d, window))[0]
        geometry = menu.get_geometry()
        print("Alt+Space opened a menu of %dx%d" % (geometry.width, geometry.height), flush=True)
        start = board(window)
        wait_for("pieces falling behind the system menu", lambda: board(window) != start)
        print("the game went on behind the system menu", flush=True)
        screen.key("Escape")
        wait_for("the system menu to close after Escape", lambda: not menus(d, window))
        # As on Windows, Escape goes back one level: the first closes the
        # menu, the second leaves the menu mode, which takes arrows meanwhile.
        screen.key("Escape")
        moves_left(d, screen, window, "after the system menu")
        print("Escape closed it; after a second Escape Left moved the piece", flush=True)

        chord(d, "Alt_L", "F4")
        try:
            _, err = game.process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            fail("kirpal.exe did not end after Alt+F4")
        if game.process.returncode != 0:
            fail("kirpal.exe ended with %d after Alt+F4: %s" % (game.process.returncode, err))
        print("Alt+F4 ended it with exit code 0")
    finally:
        if game is not None:
            game.kill()
        stop(server)


if __name__ == "__main__":
    main()
