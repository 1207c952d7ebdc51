#!/usr/bin/env python3
"""The scale fitted to the screen, under a real window manager (openbox, or
the one named after the executable) with the desktop's resolution at 144
dpi (Xft.dpi, set with xrdb as desktops do), which asks for scale 2: on a
laptop's 1366 x 768 the window opens at scale 1, 390 x 470, its whole frame
on screen; on 2560 x 1600 at scale 2, 780 x 940, its whole frame on screen;
on a screen with room for that client area but not its frame, at scale 1;
and KIRPAL_SCALE=3 on 1366 x 768 opens at scale 1 and says so in exactly
one line on standard error. Nothing else is written there.

    scale_desktop_test.py KIRPAL [WM]
"""

import os
import subprocess
import sys
import time

from Xlib import display

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import CAPTION, Screen, fail, start_wm, start_xvfb, stop, wait_for  # noqa: E402

WIDTH, HEIGHT = 390, 470
NUMBERS = range(310, 320)  # display numbers of this test


def settled_frame(screen, window):
    """The frame once the window manager has framed and placed the window."""
    if screen.cardinals(window, "_NET_FRAME_EXTENTS") is None:
        return None
    first = screen.frame_rect(window)
    time.sleep(0.1)
    return first if screen.frame_rect(window) == first else None


def run(exe, wm, size, dpi, **extra):
    """The game on a screen of that size: its client size, its frame, the
    work area, and what it wrote to standard error once closed."""
    server, name = start_xvfb(NUMBERS, size)
    manager = game = None
    try:
        manager = start_wm(wm, name)
        subprocess.run(["xrdb", "-display", name, "-merge"], input="Xft.dpi: %d\n" % dpi,
                       text=True, check=True)
        env = {k: v for k, v in os.environ.items() if k not in ("KIRPAL_SCALE", "GDK_SCALE")}
        env.update(DISPLAY=name, **extra)
        game = subprocess.Popen([exe], env=env, stderr=subprocess.PIPE, text=True)
        screen = Screen(display.Display(name))
        window = screen.window(CAPTION)
        frame = wait_for("the frame", lambda: settled_frame(screen, window))
        client = screen.client_rect(window)[2:]
        area = screen.work_area()
        screen.wm_close(window)
        screen.d.close()
        try:
            _, err = game.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the game did not end after the window manager closed it")
        code, game = game.returncode, None
        if code != 0:
            fail("exit code %d, standard error %r" % (code, err))
        return client, frame, area, err
    finally:
        if game is not None:
            game.kill()
            game.wait()
        if manager is not None:
            stop(manager)
        stop(server)


def check(exe, wm, size, want, stderr_lines, **extra):
    what = "%s at 144 dpi%s" % (size, "".join(" %s=%s" % kv for kv in extra.items()))
    client, frame, area, err = run(exe, wm, size, 144, **extra)
    if tuple(client) != want:
        fail("%s: the client area is %dx%d, not %dx%d" % ((what,) + tuple(client) + want))
    x, y, w, h = frame
    ax, ay, aw, ah = area
    if not (ax <= x and x + w <= ax + aw and ay <= y and y + h <= ay + ah):
        fail("%s: the frame %s is not wholly in the work area %s" % (what, frame, area))
    lines = err.splitlines()
    if len(lines) != len(stderr_lines) or not all(
            all(part in line for part in parts) for line, parts in zip(lines, stderr_lines)):
        fail("%s: standard error should have %d line(s) saying %s, not %r"
             % (what, len(stderr_lines), stderr_lines, err))
    print("%s: client %dx%d, frame %s in %s%s" % (what, client[0], client[1], frame, area,
                                                  "; said " + lines[0] if lines else ""))


def main():
    exe = sys.argv[1]
    wm = sys.argv[2] if len(sys.argv) > 2 else "openbox"
    check(exe, wm, "1366x768", (WIDTH, HEIGHT), [])
    check(exe, wm, "2560x1600", (2 * WIDTH, 2 * HEIGHT), [])
    # Room for the client area at scale 2, but not for the frame around it.
    check(exe, wm, "2560x950", (WIDTH, HEIGHT), [])
    check(exe, wm, "1366x768", (WIDTH, HEIGHT), [("KIRPAL_SCALE=3", "scale 1")],
          KIRPAL_SCALE="3")
    print("scale desktop test passed")


if __name__ == "__main__":
    main()
