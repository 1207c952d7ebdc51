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

from Xlib import X, XK, display
from Xlib.ext import xtest
from Xlib.protocol import event

CAPTION = "К И Р П А Л - 1.0"
ABOUT_CAPTION = "О программе . . ."
BOARD_X, BOARD_Y, CELL, ROWS, COLS = 10, 10, 15, 30, 20
GREY = (128, 128, 128)
NEW_GAME = (315 + 37, 208 + 11)  # centres of the buttons, in client coordinates
ABOUT = (315 + 37, 8 + 11)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, predicate, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    fail("timed out waiting for " + what)


def lock_held(number):
    """Whether a live X server holds that display number."""
    try:
        with open("/tmp/.X%d-lock" % number) as lock:
            os.kill(int(lock.read().strip()), 0)
        return True
    except FileNotFoundError:
        return False
    except (ValueError, ProcessLookupError):
        return False  # stale: the server will take it over
    except PermissionError:
        return True


def start_xvfb():
    # Numbers apart from the window test's, which may run at the same time.
    for number in range(160, 220):
        if lock_held(number):
            continue
        server = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-ardelay", "250", "-arinterval", "30"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = "/tmp/.X11-unix/X%d" % number
        end = time.monotonic() + 5
        while time.monotonic() < end and server.poll() is None:
            if os.path.exists(socket):
                time.sleep(0.05)
                if server.poll() is None:  # the socket is this server's
                    return server, ":%d" % number
            time.sleep(0.05)
        stop(server)
    fail("could not start Xvfb")


def stop(process):
    """Ends a process politely, so that an X server removes its lock file."""
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Screen:
    def __init__(self, d):
        self.d = d
        self.name_atom = d.intern_atom("_NET_WM_NAME")
        self.utf8 = d.intern_atom("UTF8_STRING")

    def windows(self, caption):
        """The viewable top-level windows with that caption."""
        found = []
        for w in self.d.screen().root.query_tree().children:
            try:
                prop = w.get_full_property(self.name_atom, self.utf8)
                if prop is None or prop.value.decode("utf-8", "replace") != caption:
                    continue
                if w.get_attributes().map_state == X.IsViewable:
                    found.append(w)
            except Exception:  # the window went away meanwhile
                continue
        return found

    def click(self, window, x, y):
        at = window.translate_coords(self.d.screen().root, 0, 0)
        xtest.fake_input(self.d, X.MotionNotify, x=-at.x + x, y=-at.y + y)
        self.d.sync()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()

    def key(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def focus(self, window):
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()


def board(window):
    """The set of (row, column) of the board cells that are not empty."""
    image = window.get_image(BOARD_X, BOARD_Y, COLS * CELL, ROWS * CELL, X.ZPixmap, 0xFFFFFFFF)
    data, stride = image.data, COLS * CELL * 4
    cells = set()
    for r in range(ROWS):
        for c in range(COLS):
            i = (r * CELL + CELL // 2) * stride + (c * CELL + CELL // 2) * 4
            if (data[i + 2], data[i + 1], data[i]) != GREY:
                cells.add((r, c))
    return frozenset(cells)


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
    server, name = start_xvfb()
    game = None
    try:
        game = subprocess.Popen([exe], env=dict(os.environ, DISPLAY=name))
        d = display.Display(name)
        screen = Screen(d)
        window = wait_for("the window", lambda: (screen.windows(CAPTION) or [None])[0])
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
        about = wait_for("the about box", lambda: (screen.windows(ABOUT_CAPTION) or [None])[0])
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

        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        d.sync()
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
