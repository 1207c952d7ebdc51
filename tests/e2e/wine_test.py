#!/usr/bin/env python3
"""kirpal.exe under Wine, with openbox on an X server of its own: before any
input its client area equals the Linux program's pixel for pixel; a click on
"НОВАЯ ИГРА" brings a piece and Left moves it one column; "?" opens the
system's message box with the about text while the game goes on behind it,
Enter answers it, and Left pressed next, with no click, moves the piece; the
loss box comes with its caption and text and is answered; the program
looks for XInput's gamepads as it starts, and with both of XInput's DLLs
disabled it starts all the same and plays by keyboard; and 20 closes
through the window manager end with exit code 0.

    wine_test.py [--strict] KIRPAL_EXE WINE_BOXES LINUX_KIRPAL WINE...

WINE_BOXES is a console program of the Windows build that lists the open
message boxes (their texts are the system's, drawn by Wine); WINE... is the
command that runs a Windows program (the build's emulator). Without
LINUX_KIRPAL the comparison is skipped and so is the test (exit code 77),
unless --strict.
"""

import os
import subprocess
import sys
import time

from Xlib import display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import (CAPTION, Screen, board, fail, pixels, start_wm,  # noqa: E402
                      start_xvfb, stop, wait_for)

NUMBERS = range(400, 420)
CLIENT = (390, 470)
NEW_GAME = (315 + 37, 208 + 11)
LEVEL_UP = (352 + 11, 172 + 11)
ABOUT = (315 + 37, 8 + 11)
ABOUT_BOX = ("О программе . . .", "Кирпал 1.0.0.0\\nZumbra")
LOSS_BOX = ("Ну наконец то...", "Вы проиграли!!!")
CLOSES = 20


class Game:
    """One run of a program on the display, ended by the window manager."""

    def __init__(self, screen, command, env):
        self.screen = screen
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.window = wait_for("the window of " + command[-1], self.shown, timeout=30)

    def shown(self):
        if self.process.poll() is not None:
            fail("%s ended at start with %d: %s"
                 % (self.process.args[-1], self.process.returncode, self.process.stderr.read()))
        return (self.screen.windows(CAPTION) or [None])[0]

    def close(self):
        """WM_DELETE_WINDOW, as a window manager sends it: exit code 0.
        Returns what the program wrote on standard error."""
        self.screen.close(self.window)
        try:
            _, err = self.process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            self.kill()
            fail("%s did not end when the window manager closed it" % self.process.args[-1])
        if self.process.returncode != 0:
            fail("%s ended with %d: %s" % (self.process.args[-1], self.process.returncode, err))
        return err

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def settled(window, size=CLIENT):
    """The client area's pixels once it is drawn and stays the same."""
    def steady():
        first = pixels(window, 0, 0, *size)
        time.sleep(0.3)
        return first if len(set(first)) > 2 and pixels(window, 0, 0, *size) == first else None
    return wait_for("a steady client area", steady, timeout=20)


def compare(linux, windows):
    if len(linux) != len(windows):
        fail("client areas of %d and %d pixels" % (len(linux), len(windows)))
    differ = [i for i, (a, b) in enumerate(zip(linux, windows)) if a != b]
    if differ:
        xs = [i % CLIENT[0] for i in differ]
        ys = [i // CLIENT[0] for i in differ]
        first = differ[0]
        fail("%d pixels differ from the Linux program's, within x %d..%d, y %d..%d; "
             "the first at %d,%d: %s, not %s"
             % (len(differ), min(xs), max(xs), min(ys), max(ys), first % CLIENT[0],
                first // CLIENT[0], windows[first], linux[first]))
    print("client area: %dx%d pixels equal to the Linux program's" % CLIENT, flush=True)


def boxes(wine, env, boxes_exe):
    """The open message boxes, as (caption, text) pairs."""
    out = subprocess.run(wine + [boxes_exe], env=env, capture_output=True, text=True,
                         timeout=30).stdout
    return [tuple(line.split("\t", 1)) for line in out.splitlines() if "\t" in line]


def answer_box(screen, wine, env, boxes_exe, want, check=None):
    """Waits for the system's box (caption, text), runs check while it is
    open, then answers it with Enter."""
    box = screen.window(want[0])
    listed = wait_for("the box " + want[0] + " listed",
                      lambda: boxes(wine, env, boxes_exe), timeout=10)
    if listed != [want]:
        fail("message boxes %s, not %s" % (listed, [want]))
    if check:
        check()
    screen.focus(box)
    screen.key("Return")
    wait_for("the box " + want[0] + " to close", lambda: not screen.windows(want[0]))
    if boxes(wine, env, boxes_exe):
        fail("a message box is still open after Enter")
    print("box %r: %r, answered with Enter" % want)


def shifted(cells, dr, dc):
    return frozenset((r + dr, c + dc) for r, c in cells)


def moves_left(screen, window, what):
    before = board(window)
    screen.key("Left")
    # The piece may also fall a row meanwhile.
    wait_for("the piece one column to the left " + what,
             lambda: board(window) in (shifted(before, 0, -1), shifted(before, 1, -1)))


def play(screen, game, wine, env, boxes_exe):
    window = game.window
    screen.click(window, *NEW_GAME)
    piece = wait_for("a piece", lambda: board(window))
    screen.focus(window)
    moves_left(screen, window, "after the click")
    print("a piece of %d cells; Left moved it one column" % len(piece))

    def falls_behind_box():
        start = board(window)
        wait_for("pieces falling behind the about box", lambda: board(window) != start)
        print("the game went on behind the about box")

    screen.click(window, *ABOUT)
    answer_box(screen, wine, env, boxes_exe, ABOUT_BOX, falls_behind_box)
    # The keyboard is the game's again once the box is gone: a player
    # presses the next key without clicking the game first.
    moves_left(screen, window, "after the about box")
    print("Left after the about box moved the piece")

    for _ in range(9):
        screen.click(window, *LEVEL_UP)
        time.sleep(0.05)
    answer_box(screen, wine, env, boxes_exe, LOSS_BOX)


def wine_with(wine, env, **values):
    """The Wine command and environment with these variables set as well:
    after the command's own assignments (/usr/bin/env NAME=value ...), which
    they override, or else in the environment."""
    if os.path.basename(wine[0]) != "env":
        return wine, dict(env, **values)
    at = 1
    while at < len(wine) and "=" in wine[at]:
        at += 1
    return wine[:at] + ["%s=%s" % item for item in values.items()] + wine[at:], env


def assigned(wine, env, name):
    """A variable's value for the Wine command: its own assignment's, or
    else the environment's."""
    for arg in reversed(wine):
        if arg.startswith(name + "="):
            return arg[len(name) + 1:]
    return env.get(name, "")


def without_xinput(screen, wine, env, exe):
    """With XInput there, the program loads it once its first frame is out
    (Wine tells which DLLs it loads); with both of its DLLs disabled, it
    starts without and plays by keyboard."""
    command, told = wine_with(wine, env, WINEDEBUG="+loaddll")
    game = Game(screen, command + [exe], told)
    settled(game.window)
    if "xinput1_4.dll" not in game.close().lower():
        fail("the program did not look for XInput after its first frame")
    overrides = ";".join(o for o in (assigned(wine, env, "WINEDLLOVERRIDES"),
                                     "xinput1_4,xinput9_1_0=d") if o)
    command, told = wine_with(wine, env, WINEDLLOVERRIDES=overrides, WINEDEBUG="+loaddll")
    game = Game(screen, command + [exe], told)
    window = game.window
    screen.click(window, *NEW_GAME)
    wait_for("a piece with no XInput", lambda: board(window))
    screen.focus(window)
    moves_left(screen, window, "with no XInput")
    if "xinput" in game.close().lower():
        fail("an XInput DLL was loaded although both were disabled")
    print("XInput loaded after the first frame; with it disabled the game played by keyboard "
          "and closed")


def main():
    args = sys.argv[1:]
    strict = args[:1] == ["--strict"]
    if strict:
        args = args[1:]
    if len(args) < 4:
        fail(__doc__)
    exe, boxes_exe, linux, wine = args[0], args[1], args[2], args[3:]
    skipped = not os.access(linux, os.X_OK)
    if skipped and strict:
        fail("the Linux program %s is missing (scripts/test.sh builds it)" % linux)

    server, name = start_xvfb(NUMBERS, "1280x1024")
    wm = None
    games = []
    try:
        wm = start_wm("openbox", name)
        env = dict(os.environ, DISPLAY=name)
        screen = Screen(display.Display(name))

        def start(command):
            games.append(Game(screen, command, env))
            return games[-1]

        # A new prefix is made before the first window is waited for: it
        # takes Wine half a minute or more on a busy machine.
        subprocess.run(wine + ["wineboot", "--init"], env=env, timeout=300, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if skipped:
            print("SKIP the comparison: no Linux program at " + linux)
        else:
            game = start([linux])
            linux_pixels = settled(game.window)
            game.close()
        game = start(wine + [exe])
        if not skipped:
            compare(linux_pixels, settled(game.window))
        play(screen, game, wine, env, boxes_exe)
        game.close()
        print("the played game closed with exit code 0", flush=True)
        without_xinput(screen, wine, env, exe)
        for _ in range(CLOSES):
            start(wine + [exe]).close()
        print("%d closes through the window manager, each with exit code 0" % CLOSES)
    finally:
        for game in games:
            game.kill()
        if wm is not None:
            stop(wm)
        stop(server)
    sys.exit(77 if skipped else 0)


if __name__ == "__main__":
    main()
