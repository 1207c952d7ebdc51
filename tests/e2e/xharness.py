"""What the end-to-end tests share: a private Xvfb, waiting, and reading and
driving top-level windows as a player and a window manager would."""

import os
import subprocess
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest
from Xlib.protocol import event

CAPTION = "К И Р П А Л - 1.0"
GREY = (128, 128, 128)
# The board in client coordinates: its corner, a cell's side, rows, columns.
BOARD_X, BOARD_Y, CELL, ROWS, COLS = 10, 10, 15, 30, 20


def board(window, k=1):
    """The set of (row, column) of the board cells that are not empty, read
    at their centres in a window drawn k times as large."""
    image = window.get_image(BOARD_X * k, BOARD_Y * k, COLS * CELL * k, ROWS * CELL * k,
                             X.ZPixmap, 0xFFFFFFFF)
    data, stride = image.data, COLS * CELL * k * 4
    cells = set()
    for r in range(ROWS):
        for c in range(COLS):
            i = (r * CELL + CELL // 2) * k * stride + (c * CELL + CELL // 2) * k * 4
            if (data[i + 2], data[i + 1], data[i]) != GREY:
                cells.add((r, c))
    return frozenset(cells)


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


def start_wm(program, name):
    """A window manager on the display; returns once it manages the screen
    (it has announced itself on the root window) and answers requests."""
    wm = subprocess.Popen(program.split(), env=dict(os.environ, DISPLAY=name),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = display.Display(name)
    root = d.screen().root
    check = d.intern_atom("_NET_SUPPORTING_WM_CHECK")

    def managing():
        if wm.poll() is not None:
            fail("%s ended at start with %d" % (program, wm.returncode))
        return root.get_full_property(check, X.AnyPropertyType) is not None

    wait_for(program + " to manage the screen", managing)
    answering(d, program, wm)
    d.close()
    return wm


def answering(d, program, wm):
    """Waits until the window manager answers a request for a frame's
    extents. openbox announces itself before its loop runs, and a request
    that reaches it meanwhile waits unanswered until some other event wakes
    it: a game started then places its window without the frame. The
    request is sent again until answered, each one also a wake-up."""
    root = d.screen().root
    request = d.intern_atom("_NET_REQUEST_FRAME_EXTENTS")
    supported = root.get_full_property(d.intern_atom("_NET_SUPPORTED"), X.AnyPropertyType)
    if supported is None or request not in supported.value:
        return
    extents = d.intern_atom("_NET_FRAME_EXTENTS")
    probe = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    message = event.ClientMessage(window=probe, client_type=request, data=(32, [0] * 5))

    def answered():
        if wm.poll() is not None:
            fail("%s ended at start with %d" % (program, wm.returncode))
        root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        d.sync()
        time.sleep(0.03)
        return probe.get_full_property(extents, X.AnyPropertyType) is not None

    wait_for(program + " to answer a request for a frame's extents", answered)
    probe.destroy()
    d.sync()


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

    def top_level(self):
        """The top-level windows of the programs: the window manager's list
        where one runs (it puts them in frames of its own), else the root's
        children."""
        root = self.d.screen().root
        listed = root.get_full_property(self.d.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        if listed is None:
            return root.query_tree().children
        return [self.d.create_resource_object("window", w) for w in listed.value]

    def windows(self, caption):
        """The viewable top-level windows with that caption."""
        found = []
        for w in self.top_level():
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

    def atoms(self, window, name):
        """A property that lists atoms, by their names."""
        prop = window.get_full_property(self.d.intern_atom(name), X.AnyPropertyType)
        return [] if prop is None else [self.d.get_atom_name(a) for a in prop.value]

    def cardinals(self, window, name):
        prop = window.get_full_property(self.d.intern_atom(name), X.AnyPropertyType)
        return None if prop is None else list(prop.value)

    def client_rect(self, window):
        """Where the client area is on the screen: x, y, width, height."""
        at = window.translate_coords(self.d.screen().root, 0, 0)
        geometry = window.get_geometry()
        return -at.x, -at.y, geometry.width, geometry.height

    def frame_rect(self, window):
        """Where the window manager's frame is on the screen; the client area
        itself where no window manager frames it."""
        x, y, w, h = self.client_rect(window)
        extents = self.cardinals(window, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0]
        left, right, top, bottom = extents
        return x - left, y - top, w + left + right, h + top + bottom

    def work_area(self):
        """The screen less the window manager's panels, as it announces it."""
        root = self.d.screen().root
        area = self.cardinals(root, "_NET_WORKAREA")
        if area is None:
            return 0, 0, self.d.screen().width_in_pixels, self.d.screen().height_in_pixels
        return tuple(area[:4])

    def move_frame(self, window, x, y):
        """Asks the window manager to put a window's frame with its top-left
        corner at x, y, as a player's drag does; returns once it is there."""
        # _NET_MOVERESIZE_WINDOW: north-west gravity, x and y given, from a
        # pager (source 2) so that the window manager does as it is told.
        flags = 1 | 1 << 8 | 1 << 9 | 2 << 12
        message = event.ClientMessage(window=window,
                                      client_type=self.d.intern_atom("_NET_MOVERESIZE_WINDOW"),
                                      data=(32, [flags, x, y, 0, 0]))
        self.d.screen().root.send_event(
            message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()
        wait_for("the frame moved to %d,%d" % (x, y),
                 lambda: self.frame_rect(window)[:2] == (x, y), timeout=5)

    def wm_close(self, window):
        """Asks the window manager to close a window, as its Close button does."""
        message = event.ClientMessage(window=window, client_type=self.d.intern_atom("_NET_CLOSE_WINDOW"),
                                      data=(32, [X.CurrentTime, 2, 0, 0, 0]))
        self.d.screen().root.send_event(
            message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()

    def close(self, window):
        """Asks the window to close, as a window manager does."""
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.d.sync()
