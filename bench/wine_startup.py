#!/usr/bin/env python3
"""Start-up time and memory of kirpal.exe against the bare Win32 program
(bench/bare_win32.cpp), side by side under Wine, on an Xvfb of its own.

    wine_startup.py KIRPAL_EXE BARE_EXE

The Wine prefix is WINEPREFIX's (bench/windows.sh gives one of its own).
Start-up is seen from outside, as a player sees it: from spawning
`wine program.exe` until its window, found by caption, is mapped and shows
the board's grey at client (100, 100), read back from the X server. Both
programs also tell their stages on standard error (KIRPAL_STARTUP_TRACE=1,
vcl/StartupTrace.h): mingw's CLOCK_MONOTONIC is Wine's performance counter,
which is Linux's CLOCK_MONOTONIC_RAW, so the spawn is taken on that clock.

Wine is kept warm, as Windows is: one `wineserver -p` for the run, its
services started by wineboot before anything is timed, a first untimed run
of each program, and a windowless holder (`bare_win32.exe hold`) that keeps
Wine's desktop, which Wine would otherwise close a second after each
program and start again, slowly, for the next. The two programs alternate,
one round after the other, so that a machine loaded by others slows both
alike. WM=openbox runs them under openbox; by default there is no window
manager, whose own handling of each new window only adds to both figures
and to their spread. Memory is the peak resident set (VmHWM) of the Wine
process and, once the window is drawn, its resident memory by module.
Everything is told, nothing judged: the last lines set the ratio beside its
target. Xvfb, openbox and the Wine server end with the run, however it
ends."""

import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, error
from Xlib.protocol import event

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xharness import start_wm, start_xvfb, stop  # noqa: E402

# The Linux bench's stages, tables and readings of /proc, shared.
import startup  # noqa: E402
from startup import PROGRAMS, SEEN, load_average, status_kb  # noqa: E402

ROUNDS = int(os.environ.get("ROUNDS", "10"))
WM = os.environ.get("WM", "none")
if WM not in ("none", "openbox"):
    sys.exit("wine_startup: WM must be none or openbox, not %r" % WM)
# How long a drawn window is left before its memory is read.
SETTLE_SECONDS = float(os.environ.get("SETTLE_SECONDS", "0.3"))
# How long after a program's end the next starts: Wine's server, its desktop
# and the X server finish with the old one's windows meanwhile.
PAUSE_SECONDS = float(os.environ.get("PAUSE_SECONDS", "0.5"))
TIME_TARGET = 1.1
# The client point whose grey tells that the board is drawn.
PROBE = (100, 100)
GREY = (128, 128, 128)

KILLED = "killed"


def clock_ms():
    return time.clock_gettime(time.CLOCK_MONOTONIC_RAW) * 1000


class Finder:
    """The viewable top-level window of a caption that shows grey at the
    probe. Without a window manager the candidates are the root's children
    that were mapped, told by the X server's events, so that a look costs
    no round trip until one is; under openbox they are its client list."""

    def __init__(self, d):
        self.d = d
        self.root = d.screen().root
        self.name_atom = d.intern_atom("_NET_WM_NAME")
        self.utf8 = d.intern_atom("UTF8_STRING")
        self.clients = d.intern_atom("_NET_CLIENT_LIST")
        self.mapped = set()
        if WM == "none":
            self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
            d.sync()

    def candidates(self):
        if WM == "none":
            while self.d.pending_events():
                e = self.d.next_event()
                if e.type == X.MapNotify:
                    self.mapped.add(e.window.id)
                elif e.type in (X.UnmapNotify, X.DestroyNotify):
                    self.mapped.discard(e.window.id)
            return [self.d.create_resource_object("window", w) for w in self.mapped]
        listed = self.root.get_full_property(self.clients, X.AnyPropertyType)
        return [] if listed is None else [self.d.create_resource_object("window", w)
                                          for w in listed.value]

    def drawn(self, caption):
        for w in self.candidates():
            try:
                prop = w.get_full_property(self.name_atom, self.utf8)
                if prop is None or prop.value.decode("utf-8", "replace") != caption:
                    continue
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                data = w.get_image(*PROBE, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
            except error.XError:
                continue  # it went away while we looked
            if (data[2], data[1], data[0]) == GREY:
                return w
        return None


def kind_of(path, exe):
    if path in ("", "[heap]") or path.startswith("[anon"):
        return "anonymous and heap"
    if path.startswith("["):
        return path
    name = os.path.basename(path.replace(" (deleted)", ""))
    if name == os.path.basename(exe):
        return "the program's .exe"
    return re.sub(r"\.so[.0-9]*$", ".so", name)


def stages_of(text, spawned_ms):
    stages = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "startup":
            stages.setdefault(parts[1], float(parts[2]) - spawned_ms)
    return stages


def measure(d, finder, env, key, exe, caption):
    """One start of a program to its drawn window, then its close."""
    with tempfile.TemporaryFile("w+") as err:
        spawned_ms = clock_ms()
        process = subprocess.Popen(["wine", exe], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err)
        window = None
        deadline = time.monotonic() + 30
        while window is None:
            if process.poll() is not None:
                err.seek(0)
                sys.exit("wine_startup: %s exited early with %d: %s"
                         % (exe, process.returncode, err.read()))
            if time.monotonic() > deadline:
                process.kill()
                err.seek(0)
                sys.exit("wine_startup: no drawn window of %s in 30 s: %s" % (exe, err.read()))
            window = finder.drawn(caption)
            if window is None:
                time.sleep(0.001)
        seen_ms = clock_ms() - spawned_ms
        time.sleep(SETTLE_SECONDS)
        kinds = startup.resident_by_kind(process.pid, lambda path: kind_of(path, exe))
        peak = status_kb(process.pid, "VmHWM", missing=0)
        # The close a window manager sends, again now and then should one
        # be missed; a program that still runs after 10 s is killed and told.
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        killed = False
        for _ in range(4):
            try:
                window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                                      data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                                  event_mask=X.NoEventMask)
                d.sync()
            except error.XError:
                pass  # it went away meanwhile
            try:
                process.wait(timeout=2.5)
                break
            except subprocess.TimeoutExpired:
                pass
        else:
            process.kill()
            process.wait()
            killed = True
        err.seek(0)
        text = err.read()
        if process.returncode != 0 and not killed:
            sys.exit("wine_startup: %s ended with %d: %s" % (exe, process.returncode, text))
        stages = stages_of(text, spawned_ms)
    time.sleep(PAUSE_SECONDS)
    # A trace off the bench's clock (another Wine's counter) is left out.
    if any(not 0 <= t <= seen_ms for t in stages.values()):
        stages = {}
    stages[SEEN] = seen_ms
    if killed:
        stages[KILLED] = 1
    return stages, peak, kinds


def quartiles(samples):
    if len(samples) < 2:
        return samples[0], samples[0]
    q = statistics.quantiles(samples, n=4, method="inclusive")
    return q[0], q[2]


def print_times(results):
    startup.print_times(results, bare="bare")
    print()
    print("drawn window seen, ms              median     min–max        quartiles")
    for key in ("kirpal", "bare"):
        samples = [s[SEEN] for s in results[key]["stages"]]
        low, high = quartiles(samples)
        print("  %-30s %8.1f  %6.1f–%-6.1f  %6.1f–%-6.1f" % (key, statistics.median(samples),
                                                           min(samples), max(samples), low, high))


def print_memory(results):
    def median(key, kind):
        return statistics.median(s.get(kind, 0) for s in results[key]["kinds"])

    kinds = set()
    for key in ("kirpal", "bare"):
        for sample in results[key]["kinds"]:
            kinds.update(sample)
    rows = sorted(kinds, key=lambda k: -(median("kirpal", k) - median("bare", k)))
    print("resident memory at the drawn window, kB (median; rows that differ)")
    print("  %-32s %9s %10s %8s" % ("", "kirpal", "bare", "diff"))
    rest = {"kirpal": 0, "bare": 0}
    for kind in rows:
        k, b = median("kirpal", kind), median("bare", kind)
        if abs(k - b) < 40:
            rest["kirpal"] += k
            rest["bare"] += b
            continue
        print("  %-32s %9d %10d %8d" % (kind, k, b, k - b))
    print("  %-32s %9d %10d %8d" % ("the rest alike", rest["kirpal"], rest["bare"],
                                     rest["kirpal"] - rest["bare"]))
    only = sorted(k for k in kinds if k.endswith((".dll", ".drv"))
                  and median("bare", k) == 0 and median("kirpal", k) > 0)
    print("  DLLs only kirpal.exe maps: %s" % (" ".join(only) or "none"))


def main():
    kirpal, bare = sys.argv[1], sys.argv[2]
    exes = {"kirpal": kirpal, "bare": bare}
    # SIGTERM and SIGHUP end the run through the clean-up below, as Ctrl+C does.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit("wine_startup: stopped"))
    server, name = start_xvfb(range(440, 480))
    wm = holder = None
    base = dict(os.environ, DISPLAY=name, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    base.pop("WAYLAND_DISPLAY", None)
    base.pop("KIRPAL_STARTUP_TRACE", None)
    env = dict(base, KIRPAL_STARTUP_TRACE="1")
    quiet = {"env": base, "stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL}
    load_before = load_average()
    try:
        if WM == "openbox":
            wm = start_wm("openbox", name)
        os.makedirs(base["WINEPREFIX"], exist_ok=True)
        subprocess.run(["wineserver", "-k"], **quiet)  # one left over would refuse -p
        subprocess.run(["wineserver", "-p"], check=True, **quiet)
        subprocess.run(["wine", "wineboot", "--init"], check=True, timeout=300, **quiet)
        holder = subprocess.Popen(["wine", bare, "hold"], **quiet)
        d = display.Display(name)
        finder = Finder(d)
        for _ in range(2):  # to warm Wine (the first rounds are slower still): untimed
            for key, caption in PROGRAMS:
                measure(d, finder, env, key, exes[key], caption)
        results = {key: {"stages": [], "peak": [], "kinds": []} for key, _ in PROGRAMS}
        for _ in range(ROUNDS):
            for key, caption in PROGRAMS:
                stages, peak, kinds = measure(d, finder, env, key, exes[key], caption)
                results[key]["stages"].append(stages)
                results[key]["peak"].append(peak)
                results[key]["kinds"].append(kinds)
    finally:
        if holder is not None:
            holder.kill()
            holder.wait()
        subprocess.run(["wineserver", "-k"], **quiet)
        subprocess.run(["wineserver", "-w"], **quiet)
        if wm is not None:
            stop(wm)
        stop(server)
    print("%d rounds each under Wine, %s; load average %s before, %s after"
          % (ROUNDS, "openbox" if wm else "no window manager", load_before, load_average()))
    print()
    print_times(results)
    print()
    print_memory(results)
    print()
    k_ms, b_ms = (statistics.median(s[SEEN] for s in results[key]["stages"])
                  for key in ("kirpal", "bare"))
    k_lo, k_hi = quartiles([s[SEEN] for s in results["kirpal"]["stages"]])
    b_lo, b_hi = quartiles([s[SEEN] for s in results["bare"]["stages"]])
    k_kb, b_kb = (max(results[key]["peak"]) for key in ("kirpal", "bare"))
    print("%-32s %10s %10s %8s %8s" % ("measure", "kirpal", "bare", "ratio", "target"))
    print("%-32s %10.1f %10.1f %8.2f %8s" % ("start to drawn window, ms", k_ms, b_ms,
                                             k_ms / b_ms, "<= %.2f" % TIME_TARGET))
    # The ratio's spread: the quartiles of one against the other's.
    print("%-32s %21s %8s" % ("  ratio of quartiles", "", "%.2f–%.2f" % (k_lo / b_hi, k_hi / b_lo)))
    print("%-32s %10.1f %10.1f %8.2f" % ("peak memory (VmHWM), MB", k_kb / 1024, b_kb / 1024,
                                         k_kb / b_kb))
    for key in ("kirpal", "bare"):
        killed = sum(KILLED in s for s in results[key]["stages"])
        if killed:
            print("%s: %d of %d runs did not end when closed and were killed"
                  % (key, killed, ROUNDS))


if __name__ == "__main__":
    main()
