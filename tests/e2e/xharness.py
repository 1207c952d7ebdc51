"""What the end-to-end tests share: a private Xvfb, waiting, and reading and
driving top-level windows as a player and a window manager would."""

import os
import subprocess
import sys
import time

from Xlib import X, XK
from Xlib.ext import xtest
from Xlib.protocol import event

CAPTION = "К И Р П А Л - 1.0"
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


def start_xvfb(numbers, size="1280x1024"):
    """An Xvfb of our own on the first free display number of the range;
    each test uses its own range, since they may run at the same time."""
    for number in numbers:
        if lock_held(number):
            continue
        server = subprocess.Popen(
            ["Xvfb", ":%d" % number, "-screen", "0", size + "x24", "-nolisten", "tcp",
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


def pixels(window, x, y, w, h):
    image = window.get_image(x, y, w, h, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    return [(data[i + 2], data[i + 1], data[i]) for i in range(0, len(data), 4)]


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

    def window(self, caption=CAPTION):
        return wait_for("the window " + caption,
                        lambda: (self.windows(caption) or [None])[0])

    def click(self, window, x, y):
        """A click at client coordinates, through XTest as a player's."""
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

    def close(self, window):
        """Asks the window to close, as a window manager does."""
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.d.sync()
