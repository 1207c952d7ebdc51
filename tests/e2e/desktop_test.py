#!/usr/bin/env python3
"""The real executable under a real window manager (openbox, or the one named
after the executable): the window opens at its designed place on a large
screen and moves just enough to be wholly visible on small ones; the about
box and the loss box are dialogs, transient for the main window, with the
program's icon, out of the task bar, not offered maximising, and wide enough
for the window manager to show their whole captions; a flat button loses its
raised frame as soon as a box takes the input; the board a box was dragged
over is painted again once it moves away, while the box is still open; and
every run ends with exit code 0 and nothing on standard error.

    desktop_test.py KIRPAL [WM]     WM: openbox (the default), or a command
                                    such as "xfwm4 --compositor=off"
"""

import collections
import os
import subprocess
import sys
import time

from Xlib import X, Xutil, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import (BOARD_X, BOARD_Y, CAPTION, CELL, COLS, ROWS, Screen, board,  # noqa: E402
                      fail, pixels, start_wm, start_xvfb, stop, wait_for)

ABOUT_CAPTION = "О программе . . ."
LOSS_CAPTION = "Ну наконец то..."
DESIGNED = (289, 124)  # the frame's top-left corner
ABOUT = (315, 8, 74, 22)  # the "?" button, in client coordinates
NEW_GAME = (315 + 37, 208 + 11)
LEVEL_UP = (352 + 11, 172 + 11)
LEVEL_DOWN = (328 + 11, 172 + 11)
NUMBERS = range(240, 270)  # display numbers of this test


class Desktop:
    """An Xvfb of a given size with the window manager, and the game on it."""

    def __init__(self, exe, wm, size):
        self.server, self.name = start_xvfb(NUMBERS, size)
        self.wm = self.game = None
        try:
            self.wm = start_wm(wm, self.name)
            self.d = display.Display(self.name)
            self.screen = Screen(self.d)
            self.game = subprocess.Popen([exe], env=dict(os.environ, DISPLAY=self.name),
                                         stderr=subprocess.PIPE, text=True)
            self.window = self.screen.window(CAPTION)
        except BaseException:
            self.stop()
            raise

    def close(self):
        """Closes the game through the window manager; it must end cleanly."""
        self.screen.wm_close(self.window)
        try:
            _, err = self.game.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the game did not end after the window manager closed it")
        code, self.game = self.game.returncode, None
        if code != 0 or err:
            fail("exit code %d, standard error %r" % (code, err))

    def stop(self):
        if self.game is not None:
            self.game.kill()
            self.game.wait()
        if self.wm is not None:
            stop(self.wm)
        stop(self.server)


def check_placement(exe, wm):
    """The designed place holds where the whole frame fits in the work area;
    elsewhere the frame moves just enough, its top-left corner first."""
    for size in ("1280x1024", "800x600", "320x240"):
        desktop = Desktop(exe, wm, size)
        try:
            screen = desktop.screen
            x, y, w, h = wait_for("the frame", lambda: settled_frame(screen, desktop.window))
            ax, ay, aw, ah = screen.work_area()
            fits_x, fits_y = DESIGNED[0] + w <= ax + aw, DESIGNED[1] + h <= ay + ah
            want_x = DESIGNED[0] if fits_x else max(ax, ax + aw - w)
            want_y = DESIGNED[1] if fits_y else max(ay, ay + ah - h)
            if (x, y) != (want_x, want_y):
                fail("on %s (work area %s) the %dx%d frame is at %d,%d, not %d,%d"
                     % (size, (ax, ay, aw, ah), w, h, x, y, want_x, want_y))
            if w <= aw and h <= ah and not (ax <= x and x + w <= ax + aw and ay <= y
                                            and y + h <= ay + ah):
                fail("on %s the frame %s is not wholly visible" % (size, (x, y, w, h)))
            desktop.close()
        finally:
            desktop.stop()
        print("placement on %s: frame at %d,%d" % (size, x, y))


def settled_frame(screen, window):
    """The frame once the window manager has framed and placed the window."""
    if screen.cardinals(window, "_NET_FRAME_EXTENTS") is None:
        return None
    first = screen.frame_rect(window)
    time.sleep(0.1)
    return first if screen.frame_rect(window) == first else None


def title_columns(screen, window):
    """The columns of a frame's title bar that differ from its plain
    background, as masks: the icon, the drawn caption and the buttons, and
    no gaps, so that the frame's width and the caption's alignment drop out
    but a caption cut short does not."""
    left, right, top, _ = screen.cardinals(window, "_NET_FRAME_EXTENTS")
    x, y, w, _ = screen.client_rect(window)
    width = w + left + right
    image = screen.d.screen().root.get_image(x - left, y - top, width, top, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    columns = [tuple(bytes(data[(row * width + col) * 4:(row * width + col) * 4 + 3])
                     for row in range(top)) for col in range(width)]
    plain = collections.Counter(columns).most_common(1)[0][0]
    return [tuple(pixel != plain[row] for row, pixel in enumerate(column))
            for column in columns if column != plain]


def reference_like(screen, box, extra):
    """A window of our own with the box's caption, type, icon, owner, state and
    frame hints, but wider by extra pixels: its title shows the whole caption."""
    d = screen.d
    x, y, w, h = screen.client_rect(box)
    ref = d.screen().root.create_window(0, 0, w + extra, h, 0, d.screen().root_depth,
                                        X.InputOutput, X.CopyFromParent,
                                        background_pixel=d.screen().white_pixel)
    for name in ("_NET_WM_NAME", "_NET_WM_WINDOW_TYPE", "_NET_WM_ICON", "_NET_WM_STATE",
                 "_MOTIF_WM_HINTS"):
        prop = box.get_full_property(d.intern_atom(name), X.AnyPropertyType)
        if prop is not None:
            ref.change_property(d.intern_atom(name), prop.property_type, prop.format, prop.value)
    ref.set_wm_normal_hints(flags=Xutil.PMinSize | Xutil.PMaxSize, min_width=w + extra,
                            max_width=w + extra, min_height=h, max_height=h)
    owner = box.get_wm_transient_for()
    if owner is not None:
        ref.set_wm_transient_for(owner)
    ref.map()
    d.sync()
    return ref


def check_box(desktop, caption):
    """The box with that caption: a dialog of the main window with its icon,
    out of the task bar, not maximisable, on screen, its caption whole."""
    screen, main = desktop.screen, desktop.window
    box = screen.window(caption)
    wait_for("the box's frame", lambda: settled_frame(screen, box))
    types = screen.atoms(box, "_NET_WM_WINDOW_TYPE")
    if types[:1] != ["_NET_WM_WINDOW_TYPE_DIALOG"]:
        fail("%s: window type %s" % (caption, types))
    owner = box.get_wm_transient_for()
    if owner is None or owner.id != main.id:
        fail("%s: not transient for the main window" % caption)
    icon, main_icon = (screen.cardinals(w, "_NET_WM_ICON") for w in (box, main))
    if not icon or icon != main_icon:
        fail("%s: its icon is not the program's icon" % caption)
    if "_NET_WM_STATE_SKIP_TASKBAR" not in screen.atoms(box, "_NET_WM_STATE"):
        fail("%s: shown in the task bar" % caption)
    offered = screen.atoms(box, "_NET_WM_ALLOWED_ACTIONS")
    if any("MAXIMIZE" in action for action in offered):
        fail("%s: the window manager offers %s" % (caption, offered))
    # The window manager decides for itself whether it offers minimising a
    # dialog (openbox always does); the box asks for no minimise function.
    motif = screen.cardinals(box, "_MOTIF_WM_HINTS")
    if not motif or not motif[0] & 1 or motif[1] & (1 << 3 | 1 << 4):
        fail("%s: Motif hints %s allow minimising or maximising" % (caption, motif))
    x, y, w, h = screen.frame_rect(box)
    ax, ay, aw, ah = screen.work_area()
    if not (ax <= x and x + w <= ax + aw and ay <= y and y + h <= ay + ah):
        fail("%s: the box %s is not wholly on screen" % (caption, (x, y, w, h)))

    shown = title_columns(screen, box)
    ref = reference_like(screen, box, 400)
    try:
        wait_for("the wide reference window", lambda: settled_frame(screen, ref))
        whole = title_columns(screen, ref)
    finally:
        ref.destroy()
        screen.d.sync()
    if shown != whole:
        fail("%s: the window manager cuts the caption of the %d px wide box" % (caption, w))
    print("%s: dialog, icon, caption whole in %d px" % (caption, w))
    return box


def button_edge(screen, window):
    """The pixels of the "?" button's frame: raised while hovered."""
    x, y, w, h = ABOUT
    image = window.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    return [bytes(data[i:i + 3]) for i in range(0, len(data), 4)
            if (i // 4) % w in (0, w - 1) or (i // 4) // w in (0, h - 1)]


def pointer_to(screen, x, y):
    xtest.fake_input(screen.d, X.MotionNotify, x=x, y=y)
    screen.d.sync()


def click_board_keeps_keys_in_box(screen, main, caption):
    """A click on the board while the box is open: the window manager, or
    the game, gives the keyboard back to the box at once."""
    box = screen.windows(caption)[0]
    screen.click(main, BOARD_X + 20, BOARD_Y + ROWS * CELL - 20)
    wait_for("the keyboard in the %r box after a click on the board" % caption,
             lambda: screen.d.get_input_focus().focus.id == box.id, timeout=3)


def client_image(screen, window):
    _, _, w, h = screen.client_rect(window)
    return pixels(window, 0, 0, w, h)


def differences(image, expected, width):
    """How many pixels differ, and the rectangle around them."""
    at = [i for i, (a, b) in enumerate(zip(image, expected)) if a != b]
    if not at:
        return "none"
    xs, ys = [i % width for i in at], [i // width for i in at]
    return "%d pixels in %d,%d-%d,%d" % (len(at), min(xs), min(ys), max(xs), max(ys))


def box_dragged_over_board(screen, main, box, expected):
    """The box dragged over the board and away again while it is open: with
    no compositor the main window must paint what the box uncovered, or the
    box's pixels stay on the board. Before the first game nothing moves
    behind the box, so the client area must come back as it was before the
    box."""
    home = screen.frame_rect(box)
    _, _, bw, bh = home
    mx, my, mw, _ = screen.frame_rect(main)
    cx, cy, cw, _ = screen.client_rect(main)
    screen.move_frame(box, cx + BOARD_X + (COLS * CELL - bw) // 2,
                      cy + BOARD_Y + (ROWS * CELL - bh) // 2)
    # Clear of the main window's frame, beside it.
    away = mx + mw + 10 if mx + mw + 10 + bw <= screen.d.screen().width_in_pixels else mx - 10 - bw
    if away < 0:
        fail("no room beside the main window for the %dx%d box" % (bw, bh))
    screen.move_frame(box, away, my)
    end = time.monotonic() + 5
    while client_image(screen, main) != expected:
        if time.monotonic() > end:
            fail("the board is not repainted after the box moved away: %s differ"
                 % differences(client_image(screen, main), expected, cw))
        time.sleep(0.02)
    screen.move_frame(box, *home[:2])


def right_moves_the_piece(screen, main):
    """Right, with no click before it, moves the falling piece a column."""
    # The whole piece in sight first: its left edge is then its own.
    start = wait_for("a whole piece on the board", lambda: len(board(main)) == 4 and board(main))
    screen.key("Right")
    wait_for("the piece moved right by the key",
             lambda: min(c for _, c in board(main) or {(0, -1)}) == min(c for _, c in start) + 1,
             timeout=3)


def check_boxes(exe, wm):
    desktop = Desktop(exe, wm, "1280x1024")
    try:
        screen, main = desktop.screen, desktop.window
        corner = (screen.d.screen().width_in_pixels - 1, screen.d.screen().height_in_pixels - 1)
        pointer_to(screen, *corner)
        wait_for("the window painted", lambda: settled_frame(screen, main))
        time.sleep(0.3)
        rest = button_edge(screen, main)
        uncovered = client_image(screen, main)
        cx, cy, _, _ = screen.client_rect(main)
        pointer_to(screen, cx + ABOUT[0] + 30, cy + ABOUT[1] + 11)
        wait_for("the raised frame of the hovered button",
                 lambda: button_edge(screen, main) != rest)
        screen.click(main, ABOUT[0] + 30, ABOUT[1] + 11)
        box = check_box(desktop, ABOUT_CAPTION)
        # The box took the input: the button behind it is at rest, and stays
        # so when the box is answered with the pointer away from the window.
        wait_for("the button at rest behind the box", lambda: button_edge(screen, main) == rest)
        box_dragged_over_board(screen, main, box, uncovered)
        # A click on the board, as a player's who misses the box, leaves
        # the keyboard in the box: Enter answers it.
        click_board_keeps_keys_in_box(screen, main, ABOUT_CAPTION)
        pointer_to(screen, *corner)
        screen.key("Return")
        wait_for("the about box gone after a click on the board and Enter",
                 lambda: not screen.windows(ABOUT_CAPTION))
        time.sleep(0.3)
        if button_edge(screen, main) != rest:
            fail("the button keeps its raised frame after the box")

        # The loss box: at level 10 a piece falls every 17 ms and, unsteered,
        # the pieces soon pile up to the top.
        for _ in range(9):
            screen.click(main, *LEVEL_UP)
        screen.click(main, *NEW_GAME)
        wait_for("the loss box", lambda: screen.windows(LOSS_CAPTION), timeout=60)
        box = check_box(desktop, LOSS_CAPTION)
        click_board_keeps_keys_in_box(screen, main, LOSS_CAPTION)
        screen.key("Return")
        wait_for("the loss box gone after a click on the board and Enter",
                 lambda: not screen.windows(LOSS_CAPTION))
        # The next game is steered with no click between: the keyboard came
        # back with the box's end.
        for _ in range(9):
            screen.click(main, *LEVEL_DOWN)
        screen.click(main, *NEW_GAME)
        right_moves_the_piece(screen, main)
        desktop.close()
    finally:
        desktop.stop()


def main():
    exe = sys.argv[1]
    wm = sys.argv[2] if len(sys.argv) > 2 else "openbox"
    check_placement(exe, wm)
    check_boxes(exe, wm)
    print("desktop test passed under " + wm)


if __name__ == "__main__":
    main()
