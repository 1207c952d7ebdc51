#!/usr/bin/env python3
"""Plays the real executable in a real X server (Xvfb), as a player would:
finds the window by its caption, checks its place, size and icon, clicks
"НОВАЯ ИГРА", sees a piece come into the top rows of the board, closes the
window as a window manager does and expects exit code 0. Without a display
the program must say so and fail."""

import os
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import xtest

CAPTION = "К И Р П А Л - 1.0"
LEFT, TOP, WIDTH, HEIGHT = 289, 124, 390, 470
BOARD_X, BOARD_Y = 10, 10
GREY = (128, 128, 128)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, predicate, timeout=10.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)


def start_xvfb():
    for number in range(90, 140):
        if os.path.exists("/tmp/.X%d-lock" % number):
            continue
        server = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-ardelay", "250", "-arinterval", "30"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = "/tmp/.X11-unix/X%d" % number
        end = time.monotonic() + 5
        while time.monotonic() < end and server.poll() is None:
            if os.path.exists(socket):
                return server, ":%d" % number
            time.sleep(0.05)
        server.kill()
    fail("could not start Xvfb")


def find_window(d):
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")

    def search():
        for w in d.screen().root.query_tree().children:
            prop = w.get_full_property(name_atom, utf8)
            if prop is not None and prop.value.decode("utf-8", "replace") == CAPTION:
                attrs = w.get_attributes()
                if attrs.map_state == X.IsViewable:
                    return w
        return None

    return wait_for("the window", search)


def pixels(window, x, y, w, h):
    image = window.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]


def main():
    exe = sys.argv[1]

    # Without a display the program must fail with a clear message.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    run = subprocess.run([exe], env=env, capture_output=True, text=True, timeout=20)
    if run.returncode == 0:
        fail("started without a display and exited 0")
    if "display" not in run.stderr.lower():
        fail("no clear error without a display: %r" % run.stderr)

    server, name = start_xvfb()
    game = None
    try:
        env = dict(os.environ, DISPLAY=name)
        game = subprocess.Popen([exe], env=env)
        d = display.Display(name)
        window = find_window(d)

        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (WIDTH, HEIGHT):
            fail("client area %dx%d" % (geometry.width, geometry.height))
        at = window.translate_coords(d.screen().root, 0, 0)
        if (-at.x, -at.y) != (LEFT, TOP):
            fail("client area at %d,%d" % (-at.x, -at.y))
        icon = window.get_full_property(d.intern_atom("_NET_WM_ICON"), X.AnyPropertyType)
        if icon is None or list(icon.value[:2]) != [32, 32]:
            fail("no 32x32 icon")

        board_top = lambda: pixels(window, BOARD_X, BOARD_Y, 300, 60)
        wait_for("the empty board", lambda: all(p == GREY for p in board_top()))

        # "НОВАЯ ИГРА" lies at client (315, 208), 74 x 22.
        x, y = LEFT + 315 + 37, TOP + 208 + 11
        xtest.fake_input(d, X.MotionNotify, x=x, y=y)
        d.sync()
        time.sleep(0.1)
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.sync()
        # Within a few ticks the first piece shows in the top four rows.
        wait_for("a piece in the top rows", lambda: any(p != GREY for p in board_top()))

        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        from Xlib.protocol import event
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        d.sync()
        code = game.wait(timeout=10)
        game = None
        if code != 0:
            fail("exit code %d after closing the window" % code)
        print("window test passed")
    finally:
        if game is not None:
            game.kill()
        # Politely, so that the server removes its lock file.
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
