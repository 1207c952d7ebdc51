#!/usr/bin/env python3
"""The game as a player on a Wayland-only session sees it: weston's x11
backend in a private Xvfb (pixman, --debug for its screenshooter), the game
started with WAYLAND_DISPLAY and no DISPLAY, input sent as X events into
weston's window, which hands them on to the game; what the game shows is read
from weston's screenshots.

- On each of 10 starts the empty grey board with the title bar above it
  (libdecor's) is on screen before any input; the close button ends the game
  with exit code 0.
- With each of DejaVu Sans, Liberation Sans and Nimbus Sans as the
  desktop's sans face (a fontconfig file of the test's own): a click on
  "НОВАЯ ИГРА" brings a piece, Right moves it; "?" opens the about box with
  its whole caption in its title bar; it is answered with Enter, with a
  click on OK, and with Enter after a click on the board, and after each
  Right moves the piece with no click between; the loss box after it has
  its own size and its caption whole; a new game after it moves by key;
  the close button ends the game with 0; nothing was written to standard
  error.
- The app id is kirpal, the main window's size is fixed (so libdecor offers
  no working maximise), the about box is the main window's child.
- KIRPAL_SCALE=2, and an output of scale 2, show the board twice as large,
  every pixel a sharp 2 x 2 square.
- Under weston's headless backend (no seat): one line on standard error and
  exit code 1; with DISPLAY set too, the game opens on X11 instead.

    wayland_test.py KIRPAL [--strict]

Without weston the test is skipped (77), or fails with --strict.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from Xlib import X, XK, display
from Xlib.ext import xtest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import (BOARD_X, BOARD_Y, CAPTION, CELL, COLS, GREY, ROWS, Screen, fail,  # noqa: E402
                      start_xvfb, stop, wait_for)
from xml.sax.saxutils import escape  # noqa: E402

NUMBERS = range(60, 70)  # X display numbers of this test
WIDTH, HEIGHT = 390, 470  # the designed client area
TITLE_BAR = 24  # libdecor's cairo title bar, in the compositor's units
TITLE_COLOUR = (8, 7, 6)  # its colour in an active window
BUTTONS = 3 * 32  # its buttons' width at the bar's right end
SOCKET = "kirpal-wayland-test"
STARTS = 10
# Client coordinates of the designed controls.
NEW_GAME = (352, 219)
ABOUT = (330, 19)
LEVEL_DOWN = (339, 183)
LEVEL_UP = (363, 183)
# The sans faces a player's desktop may have as its default, by the names
# fontconfig knows; each gets a run of the game with it.
SANS_FACES = ("DejaVu Sans", "Liberation Sans", "Nimbus Sans")


class Image:
    """A screenshot as rows of (r, g, b)."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                              capture_output=True).stdout
        # P6\n<w> <h>\n255\n
        parts = data.split(b"\n", 3)
        self.w, self.h = map(int, parts[1].split())
        self.raw = parts[3]

    def at(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.raw[i:i + 3])

    def find_board(self, k):
        """The client area's top-left corner, found by the empty grey board of
        k times the designed size, which a dark line edges; None when it is
        not on screen."""
        bw, bh = COLS * CELL * k, ROWS * CELL * k
        edge = bytes(3) + bytes(GREY) * bw
        for y in range(0, self.h - bh // 2, 8):
            row = self.raw[y * self.w * 3:(y + 1) * self.w * 3]
            at = row.find(edge)
            while at >= 0 and at % 3 != 0:
                at = row.find(edge, at + 1)
            if at < 0:
                continue
            x = at // 3 + 1
            top = y
            while top > 0 and self.at(x + bw // 2, top - 1) == GREY:
                top -= 1
            corner = (x - BOARD_X * k, top - BOARD_Y * k)
            if top + bh <= self.h and not cells(self, corner, k):
                return corner
        return None

    def title_bar(self, x, y, w, height):
        """Whether a title bar of that height lies right above the client
        area at x, y of width w: its colour across, the caption in it. (weston
        may place a tall window with part of its title bar above the screen.)"""
        if y < height // 3:
            return False
        band = [self.at(px, py) for py in range(max(0, y - height), y)
                for px in range(x, x + w, 2)]
        dark = sum(1 for p in band if p == TITLE_COLOUR)
        bright = sum(1 for p in band if min(p) > 200)
        return dark > 0.6 * len(band) and bright > 20

    def caption_extent(self, x, y, w, height):
        """The leftmost and rightmost columns of the caption in the title bar
        above the client area, and the brightness of each column's
        brightest pixel."""
        light = [max(min(self.at(px, py)) for py in range(y - height + 3, y - 3))
                 for px in range(x, x + w)]
        cols = [i for i, v in enumerate(light) if v > 60]
        if not cols:
            return None
        return x + cols[0], x + cols[-1], light[cols[0]:cols[-1] + 1]


class Session:
    """Xvfb, weston in it and the private runtime folder, ended on close."""

    def __init__(self, weston, scale=1, size=(1200, 1000), backend="x11-backend.so"):
        self.runtime = tempfile.mkdtemp(prefix="kirpal-wl-")
        os.chmod(self.runtime, 0o700)
        self.server = self.weston = None
        self.xname = None
        args = [weston, "--backend=" + backend, "--socket=" + SOCKET, "--idle-time=0"]
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=self.runtime)
        env.pop("WAYLAND_DISPLAY", None)
        if backend == "x11-backend.so":
            # weston's window is the output's size in pixels.
            self.server, self.xname = start_xvfb(
                NUMBERS, "%dx%d" % (size[0] * scale + 100, size[1] * scale + 100))
            env["DISPLAY"] = self.xname
            args += ["--use-pixman", "--debug", "--width=%d" % size[0], "--height=%d" % size[1],
                     "--scale=%d" % scale]
        else:
            env.pop("DISPLAY", None)
        # No panel, which would cover a title bar at the top of the screen.
        with open(os.path.join(self.runtime, "weston.ini"), "w") as ini:
            ini.write("[shell]\npanel-position=none\n")
        self.log = open(os.path.join(self.runtime, "weston.log"), "w")
        self.weston = subprocess.Popen(args, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("weston's socket", self.ready, 15)
        self.d = display.Display(self.xname) if self.xname else None
        if self.d is not None:
            # The pointer out of the way of the board, in the screen's corner.
            self.move(1, 1)

    def fonts(self, face):
        """A fontconfig file of the test's own: the system's, with `face` as
        the default sans face."""
        path = os.path.join(self.runtime, "fonts-%s.conf" % face.replace(" ", "-"))
        rule = ('<match target="pattern"><test name="family"><string>%s</string></test>'
                '<edit name="family" mode="prepend" binding="strong"><string>%s</string>'
                '</edit></match>')
        with open(path, "w") as conf:
            conf.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                       '<fontconfig><include ignore_missing="yes">/etc/fonts/fonts.conf'
                       '</include>%s%s</fontconfig>\n'
                       % (rule % ("sans", escape(face)), rule % ("sans-serif", escape(face))))
        return path

    def ready(self):
        if self.weston.poll() is not None:
            fail("weston ended at start with %d" % self.weston.returncode)
        return os.path.exists(os.path.join(self.runtime, SOCKET))

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "KIRPAL_SCALE", "GDK_SCALE", "SDL_VIDEODRIVER",
                            "KIRPAL_VIDEO", "XDG_RUNTIME_DIR")}
        env.update(WAYLAND_DISPLAY=SOCKET, XDG_RUNTIME_DIR=self.runtime, **extra)
        return env

    def screenshot(self):
        """The output as weston shows it; the screenshooter writes into its
        working folder."""
        shots = os.path.join(self.runtime, "shots")
        shutil.rmtree(shots, ignore_errors=True)
        os.mkdir(shots)
        subprocess.run(["weston-screenshooter"], cwd=shots, env=self.env(), check=True,
                       timeout=10, stdout=subprocess.DEVNULL)
        files = os.listdir(shots)
        if len(files) != 1:
            fail("weston-screenshooter wrote %r" % files)
        return Image(os.path.join(shots, files[0]))

    def move(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()
        time.sleep(0.1)

    def click(self, x, y):
        self.move(x, y)
        xtest.fake_input(self.d, X.ButtonPress, 1)
        self.d.sync()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.sync()

    def key(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.d, X.KeyPress, code)
        self.d.sync()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.sync()

    def close(self):
        if self.d is not None:
            self.d.close()
        if self.weston is not None:
            stop(self.weston)
        if self.server is not None:
            stop(self.server)
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def sanitized(exe):
    """Whether the executable is the sanitizer build's."""
    return "libasan" in subprocess.run(["ldd", exe], capture_output=True, text=True).stdout


# In the sanitizer build the leak check stays off on Wayland: libdecor's
# plugin, which SDL unloads at exit, and fontconfig under it keep blocks that
# nothing frees, and a block of an unloaded library cannot be told by its
# name. Every other check of the sanitizers stays on.
NO_LEAK_CHECK = {"ASAN_OPTIONS": ":".join(
    filter(None, [os.environ.get("ASAN_OPTIONS"), "detect_leaks=0"]))}


class Game:
    def __init__(self, exe, session, **extra):
        if sanitized(exe):
            extra = dict(NO_LEAK_CHECK, **extra)
        self.err = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen([exe], env=session.env(**extra), stdout=subprocess.DEVNULL,
                                        stderr=self.err)

    def wait(self, what):
        """The exit code once the game ended, which it must by itself."""
        try:
            return self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail("the game did not end after " + what)

    def stderr(self):
        self.err.seek(0)
        return self.err.read()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def board_on_screen(session, game, k=1, timeout=10.0):
    """The first screenshot with the empty board, its client corner, and the
    seconds since the game started."""
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        if game.process.poll() is not None:
            fail("the game ended with %d: %r" % (game.process.returncode, game.stderr()))
        image = session.screenshot()
        corner = image.find_board(k)
        if corner:
            return image, corner, time.monotonic() - start
        time.sleep(0.05)
    fail("the empty board never showed")


def cells(image, corner, k=1):
    x0, y0 = corner[0] + BOARD_X * k, corner[1] + BOARD_Y * k
    return {(r, c) for r in range(ROWS) for c in range(COLS)
            if image.at(x0 + (c * CELL + CELL // 2) * k, y0 + (r * CELL + CELL // 2) * k) != GREY}


def close_button(corner):
    """The close button: libdecor's last, at the title bar's right end."""
    return corner[0] + WIDTH - 16, corner[1] - TITLE_BAR // 2


def starts(exe, session):
    """Each start shows the title bar before any input; the close button ends
    the game with 0."""
    waits = []
    late = 0  # starts whose first picture of the board had no title bar yet
    for n in range(STARTS):
        game = Game(exe, session)
        try:
            image, corner, seconds = board_on_screen(session, game)
            # A title bar drawn late, or only once input came, fails here: the
            # board was seen without it.
            if not image.title_bar(corner[0], corner[1], WIDTH, TITLE_BAR):
                # The board's first frame and the title bar's may be one
                # commit apart: one more picture, still before any input.
                late += 1
                again = session.screenshot()
                if not again.title_bar(corner[0], corner[1], WIDTH, TITLE_BAR):
                    fail("start %d: the board is on screen without a title bar above it" % (n + 1))
            waits.append(seconds)
            session.click(*close_button(corner))
            code = game.wait("its close button was clicked")
            if code != 0 or game.stderr():
                fail("start %d: exit code %d, standard error %r" % (n + 1, code, game.stderr()))
        finally:
            game.kill()
    print("%d starts: board and title bar before any input, after %.2f s at most "
          "(%d a picture after the board)" % (STARTS, max(waits), late))


def box_title_bar(image, corner):
    """The left and right ends and the top of an active title bar other than
    the main window's (which a box's opening leaves inactive); None when
    there is none."""
    run = bytes(TITLE_COLOUR) * 100
    for y in range(image.h):
        if corner[1] - TITLE_BAR <= y < corner[1]:
            continue
        row = image.raw[y * image.w * 3:(y + 1) * image.w * 3]
        at = row.find(run)
        while at >= 0 and at % 3 != 0:
            at = row.find(run, at + 1)
        if at < 0:
            continue
        left = right = at // 3
        while right + 1 < image.w and image.at(right + 1, y) == TITLE_COLOUR:
            right += 1
        return left, right, y
    return None


def about_box(session, corner, game):
    """Opens the about box; returns its caption's extent in its title bar and
    the title bar's own left and right ends."""
    session.click(corner[0] + ABOUT[0], corner[1] + ABOUT[1])

    def opened():
        if game.process.poll() is not None:
            fail("the game ended with %d before its about box opened"
                 % game.process.returncode)
        image = session.screenshot()
        bar = box_title_bar(image, corner)
        return bar and (image,) + bar

    image, left, right, top = wait_for("the about box", opened)
    # The caption is looked for left of the three buttons.
    extent = image.caption_extent(left, top + TITLE_BAR, right - left + 1 - BUTTONS, TITLE_BAR)
    return extent, left, right


def shared_buffers(pid):
    """How many shared-memory files the game has mapped: its windows'
    buffers for the compositor."""
    with open("/proc/%d/maps" % pid) as maps:
        return sum(1 for line in maps if "memfd:" in line or "/dev/shm/" in line)


def column(session, corner):
    """The falling piece's leftmost column: of the cells in the four rows
    from the topmost filled one (the pile lies below it); None while no
    piece is seen."""
    seen = cells(session.screenshot(), corner)
    if not seen:
        return None
    top = min(r for r, _ in seen)
    return min(c for r, c in seen if r <= top + 3)


def right_moves(session, corner, after):
    """Right, pressed with no click since the box closed, moves the piece.
    A piece that lands meanwhile brings the next at the top: up to three
    tries, each a press, of which a dead keyboard moves none."""
    for _ in range(3):
        before = wait_for("a piece on the board after " + after, lambda: column(session, corner))
        session.key("Right")
        end = time.monotonic() + 1.5
        while time.monotonic() < end:
            if column(session, corner) == before + 1:
                return
    fail("Right did not move the piece after %s (the keyboard is not back in the main window)"
         % after)


def caption_whole(extent, left, right, what):
    """libdecor centres a caption that fits in the bar left of its buttons,
    and starts one that does not at a fixed place, fading it out before
    the buttons."""
    if extent is None:
        fail("the %s box's title bar shows no caption" % what)
    buttons = right + 1 - BUTTONS
    first, last, light = extent
    full = max(light[:10])
    faded = max(light[-6:])
    if abs((first + last) / 2 - (left + buttons) / 2) > 10 or faded < full - 8:
        fail("the %s box's caption is cut: it spans %d..%d in a title bar %d..%d with "
             "its buttons from %d, its last glyph at %d of %d brightness"
             % (what, first, last, left, right, buttons, faded, full))
    return first, last


def play(exe, session, face):
    """With the desktop's sans face set to `face`: a piece and a move; the
    about box with its caption whole, answered with Enter, a click on its
    OK and Enter after a click on the board, Right moving the piece after
    each with no click between; then the loss box, of another size, drawn
    whole, and a new game steered with no click."""
    # The pointer off the board, which the last game's clicks left it over.
    session.move(1, 1)
    game = Game(exe, session, FONTCONFIG_FILE=session.fonts(face))
    try:
        image, corner, _ = board_on_screen(session, game)
        session.click(corner[0] + NEW_GAME[0], corner[1] + NEW_GAME[1])
        right_moves(session, corner, "НОВАЯ ИГРА")
        extent, left, right = about_box(session, corner, game)
        first, last = caption_whole(extent, left, right, "about")
        session.key("Return")
        wait_for("the about box to close", lambda: about_box_gone(session, corner))
        right_moves(session, corner, "the about box answered with Enter")
        buffers = shared_buffers(game.process.pid)
        _, left, right = about_box(session, corner, game)
        image = session.screenshot()
        top, bottom = box_title_bar(image, corner)[2], box_bottom(session, corner, left)
        about_extent = (left, right, top, bottom)
        lines, coloured = box_content(image, left, right, top, bottom)
        if lines != 2 or not coloured:
            fail("the about box shows %d lines of text and %d coloured pixels, not 2 and its "
                 "icon" % (lines, coloured))
        # OK, centred under the caption's bar: the box is its button's
        # height and two margins under the title bar.
        session.click((left + right) // 2, bottom - 12 - 11)
        wait_for("the about box to close on OK", lambda: about_box_gone(session, corner))
        right_moves(session, corner, "OK clicked in the about box")
        # A click on the board far from the box leaves the keyboard in it.
        about_box(session, corner, game)
        session.click(corner[0] + BOARD_X + 20, corner[1] + BOARD_Y + ROWS * CELL - 20)
        time.sleep(0.2)
        session.key("Return")
        wait_for("Enter after a click on the board to close the about box",
                 lambda: about_box_gone(session, corner))
        right_moves(session, corner, "the about box answered after a click on the board")
        # Nor may a box answered keep its window's buffers (megabytes each).
        if shared_buffers(game.process.pid) > buffers + 1:
            fail("2 more about boxes answered left %d shared buffers mapped, %d before"
                 % (shared_buffers(game.process.pid), buffers))
        loss(session, corner, game, about_extent)
        session.click(*close_button(corner))
        code = game.wait("its close button was clicked")
        if code != 0:
            fail("exit code %d after the close button" % code)
        if game.stderr():
            fail("standard error after keys: %r" % game.stderr())
        print("play (%s): a piece and moves after every box with no click; the about box "
              "(caption %d..%d in %d..%d); the loss box; closed with 0"
              % (face, first, last, left, right))
    finally:
        game.kill()


def box_bottom(session, corner, left):
    """The last row of the box whose title bar starts at column `left`: the
    box's face ends where its grey does."""
    image = session.screenshot()
    bar = box_title_bar(image, corner)
    if bar is None:
        fail("no box to measure")
    x, y = left + 4, bar[2] + TITLE_BAR
    face = image.at(x, y + 2)
    while y + 1 < image.h and image.at(x, y + 1) == face:
        y += 1
    return y


def box_content(image, left, right, top, bottom):
    """What a box shows above its button: the number of lines of dark text,
    and how many pixels have a colour (an icon; the box itself is greys)."""
    first, last = top + TITLE_BAR + 1, bottom - 12 - 24
    lines, in_line, coloured = 0, False, 0
    for y in range(first, last):
        row = [image.at(x, y) for x in range(left + 2, right - 1)]
        coloured += sum(1 for p in row if max(p) - min(p) > 40)
        ink = any(max(p) < 80 for p in row)
        lines += ink and not in_line
        in_line = ink
    return lines, coloured


def loss(session, corner, game, about):
    """The loss box, after the about box and of another size: its own width,
    its caption whole, and Enter answers it; the next game moves by key."""
    for _ in range(9):
        session.click(corner[0] + LEVEL_UP[0], corner[1] + LEVEL_UP[1])
    session.click(corner[0] + NEW_GAME[0], corner[1] + NEW_GAME[1])

    def opened():
        if game.process.poll() is not None:
            fail("the game ended with %d before the loss box" % game.process.returncode)
        image = session.screenshot()
        bar = box_title_bar(image, corner)
        return bar and (image,) + bar

    image, left, right, top = wait_for("the loss box", opened, 60)
    if right - left == about[1] - about[0]:
        fail("the loss box is as wide as the about box (%d): the earlier box's size was kept"
             % (right - left + 1))
    extent = image.caption_extent(left, top + TITLE_BAR, right - left + 1 - BUTTONS, TITLE_BAR)
    caption_whole(extent, left, right, "loss")
    # Its own height and content: one line of text, no icon, nothing left of
    # the about box's two lines and its question mark.
    bottom = box_bottom(session, corner, left)
    if bottom - top == about[3] - about[2]:
        fail("the loss box is as high as the about box (%d): the earlier box's size was kept"
             % (bottom - top))
    lines, coloured = box_content(session.screenshot(), left, right, top, bottom)
    if lines != 1 or coloured:
        fail("the loss box shows %d lines of text and %d coloured pixels, not 1 and none: "
             "something of the about box is drawn in it" % (lines, coloured))
    session.key("Return")
    wait_for("the loss box to close", lambda: about_box_gone(session, corner))
    for _ in range(9):
        session.click(corner[0] + LEVEL_DOWN[0], corner[1] + LEVEL_DOWN[1])
    session.click(corner[0] + NEW_GAME[0], corner[1] + NEW_GAME[1])
    right_moves(session, corner, "the loss box answered and a new game")


def protocol(exe, session):
    """What the game asks of the compositor, as libwayland logs it: the app
    id of the desktop entry, a main window of fixed size, and the about box
    a child of the main window."""
    # A copy under another name: SDL would take the executable's name for
    # the app id, which must not decide it.
    copy = os.path.join(session.runtime, "kirpal-copy")
    shutil.copy(exe, copy)
    game = Game(copy, session, WAYLAND_DEBUG="client")
    try:
        _, corner, _ = board_on_screen(session, game)
        about_box(session, corner, game)
        session.key("Return")
        wait_for("the about box to close", lambda: about_box_gone(session, corner))
        session.click(*close_button(corner))
        game.wait("its close button was clicked")
        log = game.stderr()
    finally:
        game.kill()
    toplevels = re.findall(r"xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\)", log)
    ids = set(re.findall(r"xdg_toplevel@\d+\.set_app_id\(\"([^\"]*)\"\)", log))
    parents = re.findall(r"xdg_toplevel@(\d+)\.set_parent\(xdg_toplevel@(\d+)\)", log)
    if len(toplevels) < 2:
        fail("the log shows %d toplevels, not the main window and the box" % len(toplevels))
    main, box = toplevels[0], toplevels[1]
    if ids != {"kirpal"}:
        fail("app ids %s, not kirpal" % sorted(ids))
    if (box, main) not in parents:
        fail("the about box (xdg_toplevel@%s) is no child of the main window (@%s): %s"
             % (box, main, parents))
    sizes = re.findall(r"xdg_toplevel@%s\.set_(min|max)_size\((\d+), (\d+)\)" % main, log)
    last = {kind: (int(w), int(h)) for kind, w, h in sizes}
    if last.get("min") != last.get("max") or last.get("min", (0, 0))[0] != WIDTH:
        fail("the main window's size is not fixed at its width: %s" % sizes)
    print("protocol: app id kirpal, main window fixed at %s, the box its child" % (last["min"],))


def about_box_gone(session, corner):
    return box_title_bar(session.screenshot(), corner) is None


def crisp(image, corner, k):
    """Whether every pixel of the client area is part of a k x k square."""
    x0, y0 = corner
    for y in range(y0, y0 + HEIGHT * k, k):
        for x in range(x0, x0 + WIDTH * k, k):
            p = image.at(x, y)
            for dy in range(k):
                for dx in range(k):
                    if image.at(x + dx, y + dy) != p:
                        return "(%d, %d)" % (x + dx - x0, y + dy - y0)
    return None


def scaled(exe, weston, what, scale, **extra):
    """The board twice as large on screen, every pixel a sharp square, and a
    click mapped back to the button under it."""
    # Room for the window at twice its size, and not for more.
    session = Session(weston, scale=scale, size=(1280 // scale, 1120 // scale))
    try:
        game = Game(exe, session, **extra)
        try:
            image, corner, _ = board_on_screen(session, game, 2)
            blur = crisp(image, corner, 2)
            if blur:
                fail("%s: the pixel at %s is not part of a sharp 2 x 2 square" % (what, blur))
            if not image.title_bar(corner[0], corner[1], 2 * WIDTH, TITLE_BAR * scale):
                fail("%s: no title bar above the board" % what)
            # weston may still be taking the new window in: a click it
            # swallowed is given again, the pointer first moved off the
            # window so that it enters anew.
            for attempt in range(3):
                if attempt:
                    session.move(1, 1)
                session.click(corner[0] + NEW_GAME[0] * 2, corner[1] + NEW_GAME[1] * 2)
                end = time.monotonic() + 5
                while time.monotonic() < end and not cells(session.screenshot(), corner, 2):
                    time.sleep(0.1)
                if cells(session.screenshot(), corner, 2):
                    break
            else:
                state = ("running" if game.process.poll() is None
                         else "ended with %d" % game.process.returncode)
                fail("%s: no piece after three clicks on НОВАЯ ИГРА at %s (the game %s, standard "
                     "error %r)" % (what, (corner[0] + NEW_GAME[0] * 2,
                                           corner[1] + NEW_GAME[1] * 2), state, game.stderr()))
            game.process.terminate()
            game.wait("SIGTERM")
            if game.stderr():
                fail("%s: standard error %r" % (what, game.stderr()))
            print("%s: board at 2 x its size, sharp, clicks mapped back" % what)
        finally:
            game.kill()
    finally:
        session.close()


def no_seat(exe, weston):
    session = Session(weston, backend="headless-backend.so")
    try:
        env = session.env(**(NO_LEAK_CHECK if sanitized(exe) else {}))
        run = subprocess.run([exe], env=env, capture_output=True, text=True, timeout=20)
        lines = run.stderr.splitlines()
        if run.returncode != 1 or len(lines) != 1 or "seat" not in lines[0]:
            fail("without a seat: exit code %d, standard error %r" % (run.returncode, run.stderr))
        print("without a seat: %s" % lines[0])
        # With an X display beside it, the game goes there instead.
        server, name = start_xvfb(NUMBERS)
        try:
            game = subprocess.Popen([exe], env=session.env(DISPLAY=name), stderr=subprocess.PIPE,
                                    text=True)
            screen = Screen(display.Display(name))
            screen.close(screen.window(CAPTION))
            _, err = game.communicate(timeout=10)
            if game.returncode != 0 or err:
                fail("without a seat, on X11: exit code %d, standard error %r"
                     % (game.returncode, err))
            screen.d.close()
            print("without a seat, with DISPLAY: opened on X11")
        finally:
            stop(server)
    finally:
        session.close()


def main():
    exe = sys.argv[1]
    strict = "--strict" in sys.argv[2:]
    weston = shutil.which("weston")
    tools = [weston, shutil.which("weston-screenshooter"), shutil.which("convert")]
    if not all(tools):
        if strict:
            fail("weston, weston-screenshooter and ImageMagick's convert are needed")
        print("weston, weston-screenshooter or convert is missing: skipped")
        sys.exit(77)
    began = time.monotonic()
    session = Session(weston)
    try:
        starts(exe, session)
        for face in SANS_FACES:
            missing = subprocess.run(["fc-match", "-f", "%{family}", face], capture_output=True,
                                     text=True).stdout.split(",")[0] != face
            if missing:
                fail("the font %s is not installed (scripts/deps.sh test installs it)" % face)
            play(exe, session, face)
        protocol(exe, session)
    finally:
        session.close()
    scaled(exe, weston, "KIRPAL_SCALE=2", 1, KIRPAL_SCALE="2")
    scaled(exe, weston, "an output of scale 2", 2)
    no_seat(exe, weston)
    print("wayland test passed in %.0f s" % (time.monotonic() - began))


if __name__ == "__main__":
    main()
