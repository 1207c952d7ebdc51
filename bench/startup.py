#!/usr/bin/env python3
"""Start-up time and peak memory of kirpal against the bare SDL program,
side by side in one run under Xvfb. Start-up is seen from outside, as a
player sees it: from process start until the window is mapped and its
board area shows drawn grey pixels."""

import os
import statistics
import subprocess
import sys
import time

from Xlib import X, display, error
from Xlib.protocol import event

ROUNDS = int(os.environ.get("ROUNDS", "15"))


def start_xvfb():
    for number in range(150, 200):
        if os.path.exists("/tmp/.X%d-lock" % number):
            continue
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % number):
                return server, ":%d" % number
            time.sleep(0.05)
        server.kill()
    sys.exit("could not start Xvfb")


def find_drawn(d, pid_caption):
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    for w in d.screen().root.query_tree().children:
        prop = w.get_full_property(name_atom, utf8)
        if prop is None or prop.value.decode("utf-8", "replace") != pid_caption:
            continue
        if w.get_attributes().map_state != X.IsViewable:
            continue
        data = w.get_image(100, 100, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        if (data[2], data[1], data[0]) == (128, 128, 128):
            return w
    return None


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def measure(d, name, command, caption):
    start = time.monotonic()
    process = subprocess.Popen(command, env=dict(os.environ, DISPLAY=name))
    window = None
    while window is None:
        if process.poll() is not None:
            sys.exit("%s exited early" % command[0])
        try:
            window = find_drawn(d, caption)
        except error.XError:
            window = None  # a window went away while we looked at it
        if window is None:
            time.sleep(0.001)
    elapsed = time.monotonic() - start
    time.sleep(0.2)  # let it settle before reading its peak
    memory = peak_kb(process.pid)
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                          data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                      event_mask=X.NoEventMask)
    d.sync()
    process.wait(timeout=10)
    return elapsed * 1000, memory / 1024


def main():
    kirpal, bare = sys.argv[1], sys.argv[2]
    server, name = start_xvfb()
    try:
        d = display.Display(name)
        results = {"kirpal": ([], []), "bare": ([], [])}
        for _ in range(ROUNDS):
            for key, command, caption in (("kirpal", [kirpal], "К И Р П А Л - 1.0"),
                                          ("bare", [bare], "bare")):
                ms, mb = measure(d, name, command, caption)
                results[key][0].append(ms)
                results[key][1].append(mb)
        k_ms, b_ms = (statistics.median(results[k][0]) for k in ("kirpal", "bare"))
        k_mb, b_mb = (max(results[k][1]) for k in ("kirpal", "bare"))
        print("%-28s %10s %10s %8s %8s" % ("measure", "kirpal", "bare SDL", "ratio", "target"))
        print("%-28s %10.1f %10.1f %8.2f %8s" % ("start to drawn window, ms", k_ms, b_ms,
                                                k_ms / b_ms, "<= 1.50"))
        print("%-28s %10.1f %10.1f %8.2f %8s" % ("peak memory, MB", k_mb, b_mb, k_mb / b_mb,
                                                "<= 1.50"))
        print("(median start-up and highest peak over %d rounds each)" % ROUNDS)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
