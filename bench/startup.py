#!/usr/bin/env python3
"""Start-up time and memory of kirpal against the bare SDL program, side by
side in one run under its own Xvfb.

    startup.py KIRPAL BARE_WINDOW

Start-up is seen from outside, as a player sees it: from spawning the
process until its window is mapped and its board area shows drawn grey
pixels. Both programs also tell their own stages on standard error
(KIRPAL_STARTUP_TRACE=1, CLOCK_MONOTONIC in ms, vcl/StartupTrace.h), which
this script puts on the same clock as the spawn. Memory is the peak resident
set (VmHWM) and, once the window is drawn and has settled, the resident set
of each mapping summed by kind: the heap, other anonymous memory, the stack,
shared memory with the X server, the executable and each shared library.

The two programs alternate, one round after the other, so that a machine
loaded by others slows both alike; times are medians, the peak is the
highest of all rounds. SCALE=2 (to 4) runs both at that scaling factor.
Everything is told, nothing judged: the last lines set the ratios beside
their targets, and the spread of the rounds' own ratios."""

import os
import re
import statistics
import subprocess
import sys
import time

from Xlib import X, display, error
from Xlib.protocol import event

# The end-to-end tests' private Xvfb serves here too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xharness import start_xvfb, stop  # noqa: E402

ROUNDS = int(os.environ.get("ROUNDS", "15"))
# The scaling factor both programs are run at (KIRPAL_SCALE, which the bare
# program follows too), for large screens.
SCALE = os.environ.get("SCALE", "1")
if SCALE not in ("1", "2", "3", "4"):
    sys.exit("startup: SCALE must be 1, 2, 3 or 4, not %r" % SCALE)
SCALE = int(SCALE)
# How long a drawn window is left before its memory is read: long enough for
# what start-up frees to be gone, as a player's idle window would be.
SETTLE_SECONDS = float(os.environ.get("SETTLE_SECONDS", "0.5"))
TIME_TARGET = 1.1
MEMORY_TARGET = 1.15

PROGRAMS = (("kirpal", "К И Р П А Л - 1.0"), ("bare", "bare"))
# The stages each program tells, in the order they happen, and their names
# in the table. The bare program builds no form.
STAGES = (
    ("main", "exec to main"),
    ("window-system", "window system ready"),
    ("form-built", "form built, resources decoded"),
    ("shown", "window created and shown"),
    ("presented", "first frame presented"),
)
SEEN = "drawn window seen"


def find_drawn(d, caption):
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    for w in d.screen().root.query_tree().children:
        prop = w.get_full_property(name_atom, utf8)
        if prop is None or prop.value.decode("utf-8", "replace") != caption:
            continue
        if w.get_attributes().map_state != X.IsViewable:
            continue
        data = w.get_image(100 * SCALE, 100 * SCALE, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        if (data[2], data[1], data[0]) == (128, 128, 128):
            return w
    return None


def status_kb(pid, field, missing=None):
    """A field of the process's status in kB; without it, missing, or the
    run ends when missing is None."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    if missing is None:
        sys.exit("startup: no %s for process %d" % (field, pid))
    return missing


MAPPING = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")


def kind_of(path, executable):
    """The kind a mapping's resident memory is counted under."""
    if path == "[heap]":
        return "heap"
    if path == "" or path.startswith("[anon"):
        return "other anonymous"
    if path == "[stack]":
        return "stack"
    # MIT-SHM segments (shmget), and memfd or /dev/shm buffers.
    if path.startswith("/SYSV") or path.startswith("/dev/shm/") or path.startswith("/memfd:"):
        return "shared memory with X"
    if path.startswith("["):
        return "kernel pages " + path
    if os.path.realpath(path.replace(" (deleted)", "")) == executable:
        return "executable"
    name = os.path.basename(path)
    return re.sub(r"\.so[.0-9]*$", "", name)


def resident_by_kind(pid, kind_of_path):
    """The process's resident memory in kB, summed by kind_of_path(mapping)."""
    kinds = {}
    kind = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            header = MAPPING.match(line)
            if header:
                kind = kind_of_path(header.group(1).strip())
                continue
            if line.startswith("Rss:"):
                kinds[kind] = kinds.get(kind, 0) + int(line.split()[1])
    return kinds


def stages_of(stderr_text, spawned_ms, program):
    stages = {}
    for line in stderr_text.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "startup":
            stages[parts[1]] = float(parts[2]) - spawned_ms
    names = [name for name, _ in STAGES if name in stages]
    expected = [name for name, _ in STAGES if program == "kirpal" or name != "form-built"]
    if names != expected:
        sys.exit("startup: %s told the stages %s, expected %s" % (program, names, expected))
    times = [stages[name] for name in names]
    if times != sorted(times) or times[0] < 0:
        sys.exit("startup: %s told its stages out of order: %s" % (program, stages))
    return stages


def measure(d, name, program, command, caption):
    env = dict(os.environ, DISPLAY=name, KIRPAL_STARTUP_TRACE="1", KIRPAL_SCALE=str(SCALE))
    spawned_ms = time.monotonic() * 1000
    process = subprocess.Popen(command, env=env, stderr=subprocess.PIPE, text=True)
    window = None
    while window is None:
        if process.poll() is not None:
            sys.exit("startup: %s exited early: %s" % (command[0], process.stderr.read()))
        try:
            window = find_drawn(d, caption)
        except error.XError:
            window = None  # a window went away while we looked at it
        if window is None:
            time.sleep(0.001)
    seen_ms = time.monotonic() * 1000 - spawned_ms
    time.sleep(SETTLE_SECONDS)
    executable = os.path.realpath(command[0])
    kinds = resident_by_kind(process.pid, lambda path: kind_of(path, executable))
    peak = status_kb(process.pid, "VmHWM")
    resident = status_kb(process.pid, "VmRSS")
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                          data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                      event_mask=X.NoEventMask)
    d.sync()
    _, stderr_text = process.communicate(timeout=10)
    stages = stages_of(stderr_text, spawned_ms, program)
    stages[SEEN] = seen_ms
    return stages, peak, resident, kinds


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def print_times(results, bare="bare SDL"):
    print("start-up, ms after spawn (median)   kirpal   (step)    %-9s (step)" % bare)
    previous = {key: 0.0 for key in results}
    for stage, title in list(STAGES) + [(SEEN, SEEN)]:
        cells = []
        for key in ("kirpal", "bare"):
            samples = [s[stage] for s in results[key]["stages"] if stage in s]
            if not samples:
                cells.append("%9s %8s" % ("-", ""))
                continue
            at = statistics.median(samples)
            cells.append("%9.1f %8s" % (at, "(%+.1f)" % (at - previous[key])))
            previous[key] = at
        print("  %-32s %s  %s" % (title, cells[0], cells[1]))


def print_memory(results):
    kinds = {}
    for key in ("kirpal", "bare"):
        for sample in results[key]["kinds"]:
            for kind in sample:
                kinds.setdefault(kind, set()).add(key)

    def median(key, kind):
        samples = results[key]["kinds"]
        return statistics.median(s.get(kind, 0) for s in samples)

    order = ["heap", "other anonymous", "stack", "shared memory with X", "executable"]
    libraries = sorted((k for k in kinds if k not in order),
                       key=lambda k: -max(median("kirpal", k), median("bare", k)))
    print("resident memory, kB (median)         kirpal   bare SDL     diff")
    small = {"kirpal": 0, "bare": 0}
    for kind in order + libraries:
        k, b = median("kirpal", kind), median("bare", kind)
        # Libraries that hold little and differ little go to one line.
        if kind in libraries and max(k, b) < 100 and abs(k - b) < 40:
            small["kirpal"] += k
            small["bare"] += b
            continue
        print("  %-32s %9d %10d %8d" % (kind, k, b, k - b))
    print("  %-32s %9d %10d %8d" % ("smaller libraries", small["kirpal"], small["bare"],
                                     small["kirpal"] - small["bare"]))
    k, b = (statistics.median(results[key]["resident"]) for key in ("kirpal", "bare"))
    print("  %-32s %9d %10d %8d" % ("total resident (VmRSS)", k, b, k - b))
    k, b = (statistics.median(results[key]["peak"]) for key in ("kirpal", "bare"))
    print("  %-32s %9d %10d %8d" % ("peak resident (VmHWM, median)", k, b, k - b))
    k, b = (max(results[key]["peak"]) for key in ("kirpal", "bare"))
    print("  %-32s %9d %10d %8d" % ("peak resident (VmHWM, highest)", k, b, k - b))


def main():
    kirpal, bare = sys.argv[1], sys.argv[2]
    commands = {"kirpal": [kirpal], "bare": [bare]}
    server, name = start_xvfb(range(400, 440), "%dx%d" % (1280 * SCALE, 1024 * SCALE))
    d = display.Display(name)
    load_before = load_average()
    try:
        results = {key: {"stages": [], "peak": [], "resident": [], "kinds": []}
                   for key, _ in PROGRAMS}
        for _ in range(ROUNDS):
            for key, caption in PROGRAMS:
                stages, peak, resident, kinds = measure(d, name, key, commands[key], caption)
                results[key]["stages"].append(stages)
                results[key]["peak"].append(peak)
                results[key]["resident"].append(resident)
                results[key]["kinds"].append(kinds)
    finally:
        stop(server)
    print("%d rounds each at scaling factor %d; load average %s before, %s after"
          % (ROUNDS, SCALE, load_before, load_average()))
    print()
    print_times(results)
    print()
    print_memory(results)
    print()
    k_ms, b_ms = (statistics.median(s[SEEN] for s in results[key]["stages"])
                  for key in ("kirpal", "bare"))
    k_kb, b_kb = (max(results[key]["peak"]) for key in ("kirpal", "bare"))
    print("%-32s %10s %10s %8s %8s" % ("measure", "kirpal", "bare SDL", "ratio", "target"))
    print("%-32s %10.1f %10.1f %8.2f %8s" % ("start to drawn window, ms", k_ms, b_ms,
                                             k_ms / b_ms, "<= %.2f" % TIME_TARGET))
    print("%-32s %10.1f %10.1f %8.2f %8s" % ("peak memory, MB", k_kb / 1024, b_kb / 1024,
                                             k_kb / b_kb, "<= %.2f" % MEMORY_TARGET))
    # The spread: each round's kirpal against the bare program of the same
    # round, which a machine loaded by others slows alike.
    print()
    for title, values in (
            ("start to drawn window", lambda key: [s[SEEN] for s in results[key]["stages"]]),
            ("peak memory", lambda key: results[key]["peak"])):
        k, b = values("kirpal"), values("bare")
        ratios = sorted(x / y for x, y in zip(k, b))
        quartiles = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else ratios * 3
        print("%-22s rounds' ratios %.2f to %.2f, quartiles %.2f to %.2f; kirpal %s to %s, "
              "bare %s to %s" % (title, ratios[0], ratios[-1], quartiles[0], quartiles[2],
                                 *("%.1f" % v if title.startswith("start") else "%d kB" % v
                                   for v in (min(k), max(k), min(b), max(b)))))


if __name__ == "__main__":
    main()
