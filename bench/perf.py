#!/usr/bin/env python3
"""The drawing and play costs of kirpal against the bare SDL program, in one
run under its own Xvfb, printed as one table of ratios with their targets;
and the instruction counts of the basic operations under callgrind against
bench/baseline.txt.

    perf.py BUILD_DIR BASELINE_FILE

Every ratio is taken within one round, the game and its floor run one right
after the other, and the table shows the median over the rounds, so that a
machine loaded by others moves both sides of a ratio alike."""

import glob
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display, error
from Xlib.ext import xtest
from Xlib.protocol import event

# The end-to-end tests' private Xvfb serves here too.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xharness import start_xvfb, stop  # noqa: E402

ROUNDS = int(os.environ.get("ROUNDS", "9"))
PLAY_SECONDS = float(os.environ.get("PLAY_SECONDS", "30"))
DROPS = 10
REPAINTS = 50
SHIFT_CELLS = 2320  # four removals of row 29, 29 rows of 20 cells each
SCALES = (2, 3, 4)  # window scales whose whole repaint is set against scale 1

CAPTION = "К И Р П А Л - 1.0"
LOSS_CAPTION = "Ну наконец то..."
# Without a window manager the client area opens exactly where the form
# says.
LEFT, TOP = 289, 124
LEVEL_DOWN = (328 + 11, 172 + 11)  # "<": level 1 becomes 10
NEW_GAME = (315 + 37, 208 + 11)  # "НОВАЯ ИГРА"
BOX_MARGIN, BOX_BUTTON_HEIGHT = 12, 23  # vcl/Dialogs.cpp: the OK button's place

TICKS = os.sysconf("SC_CLK_TCK")


def run(command, env, timeout=300):
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        sys.exit("perf: %s failed (%d): %s" % (" ".join(command), done.returncode,
                                               done.stderr.strip()))
    return done.stdout


def key_values(text):
    values = {}
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if value:
            values[key] = float(value)
    return values


# ------------------------------------------------------------------ drawing

def drawing(build, env):
    driver = os.path.join(build, "perf_driver")
    bare = os.path.join(build, "bare_window")
    rows = {"rowshift": [], "drop": [], "whole": []}
    scaled = {k: [] for k in SCALES}
    presents = set()
    for _ in range(ROUNDS):
        game = key_values(run([driver, "drops", str(DROPS), "repaints", str(REPAINTS)], env))
        for k in SCALES:
            at_k = key_values(run([driver, "rowshift", "0", "drops", "0", "repaints",
                                   str(REPAINTS)], dict(env, KIRPAL_SCALE=str(k))))
            # Against k squared times the same repaint at scale 1.
            scaled[k].append((at_k["whole.seconds"], k * k * game["whole.seconds"],
                              at_k["whole.cpu"]))
        presents.add(int(game["rowshift.presents"]))
        floors = {
            "rowshift": float(run([bare, "cells", str(SHIFT_CELLS)], env)),
            "drop": float(run([bare, "cells", str(int(game["drop.cells"]))], env)),
            "whole": float(run([bare, "full", str(REPAINTS)], env)),
        }
        for name, floor in floors.items():
            rows[name].append((game[name + ".seconds"], floor, game[name + ".cpu"]))
    cells_per_drop = game["drop.cells"] / DROPS

    def summary(samples, per):
        return (statistics.median(s[0] for s in samples) / per,
                statistics.median(s[1] for s in samples) / per,
                statistics.median(s[0] / s[1] for s in samples),
                statistics.median(s[2] for s in samples) / per)

    return {
        "rowshift": summary(rows["rowshift"], 1),
        "drop": summary(rows["drop"], DROPS),
        "whole": summary(rows["whole"], REPAINTS),
        "scaled": {k: summary(scaled[k], REPAINTS) for k in SCALES},
        "presents": presents,
        "cells_per_drop": cells_per_drop,
    }


# ------------------------------------------------------------------ play

def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 of the whole line.
    return (int(fields[11]) + int(fields[12])) / TICKS


def top_windows(d, caption):
    name_atom = d.intern_atom("_NET_WM_NAME")
    utf8 = d.intern_atom("UTF8_STRING")
    found = []
    for w in d.screen().root.query_tree().children:
        try:
            prop = w.get_full_property(name_atom, utf8)
            if prop is None or prop.value.decode("utf-8", "replace") != caption:
                continue
            if w.get_attributes().map_state == X.IsViewable:
                found.append(w)
        except error.XError:
            pass  # a window went away while we looked at it
    return found


def wait_window(d, caption, process, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if process.poll() is not None:
            sys.exit("perf: %s exited early" % caption)
        found = top_windows(d, caption)
        if found:
            return found[0]
        time.sleep(0.02)
    sys.exit("perf: no window %r" % caption)


def click(d, x, y):
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    d.sync()
    time.sleep(0.05)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()


def close(d, window):
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    window.send_event(event.ClientMessage(window=window, client_type=protocols,
                                          data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                      event_mask=X.NoEventMask)
    d.sync()


def answer_box(d, box):
    geometry = box.get_geometry()
    at = box.translate_coords(d.screen().root, 0, 0)
    x = -at.x + geometry.width // 2
    y = -at.y + geometry.height - BOX_MARGIN - BOX_BUTTON_HEIGHT // 2
    click(d, x, y)


def play(build, d, env):
    """CPU share of a game at level 10 kept running for PLAY_SECONDS."""
    game = subprocess.Popen([os.path.join(build, "kirpal")], env=env)
    try:
        window = wait_window(d, CAPTION, game)
        time.sleep(0.5)
        click(d, LEFT + LEVEL_DOWN[0], TOP + LEVEL_DOWN[1])
        time.sleep(0.2)
        click(d, LEFT + NEW_GAME[0], TOP + NEW_GAME[1])
        start, cpu = time.monotonic(), cpu_seconds(game.pid)
        losses = 0
        while time.monotonic() - start < PLAY_SECONDS:
            boxes = top_windows(d, LOSS_CAPTION)
            if boxes:
                losses += 1
                answer_box(d, boxes[0])
                end = time.monotonic() + 5
                while top_windows(d, LOSS_CAPTION) and time.monotonic() < end:
                    time.sleep(0.02)
                click(d, LEFT + NEW_GAME[0], TOP + NEW_GAME[1])
            time.sleep(0.1)
        share = (cpu_seconds(game.pid) - cpu) / (time.monotonic() - start)
        close(d, window)
        game.wait(timeout=10)
        return share, losses
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()


def idle(build, d, env):
    """CPU shares of the open window with no game and of the bare program,
    side by side over PLAY_SECONDS."""
    game = subprocess.Popen([os.path.join(build, "kirpal")], env=env)
    bare = subprocess.Popen([os.path.join(build, "bare_window")], env=env)
    try:
        windows = [wait_window(d, CAPTION, game), wait_window(d, "bare", bare)]
        time.sleep(1.0)
        start = time.monotonic()
        cpu = [cpu_seconds(p.pid) for p in (game, bare)]
        time.sleep(PLAY_SECONDS)
        wall = time.monotonic() - start
        shares = [(cpu_seconds(p.pid) - c) / wall for p, c in zip((game, bare), cpu)]
        for w in windows:
            close(d, w)
        for p in (game, bare):
            p.wait(timeout=10)
        return shares
    finally:
        for p in (game, bare):
            if p.poll() is None:
                p.kill()
                p.wait()


# ------------------------------------------------------------------ counts

def counts(build):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        run(["valgrind", "--tool=callgrind", "--collect-atstart=no",
             "--callgrind-out-file=" + out, os.path.join(build, "costs_driver")], dict(os.environ))
        result = {}
        for path in glob.glob(out + ".*"):
            with open(path) as f:
                text = f.read()
            name = re.search(r"^desc: Trigger: Client Request: (\S+)", text, re.M)
            total = re.search(r"^totals: (\d+)", text, re.M)
            if name and total:
                result[name.group(1)] = int(total.group(1))
    return result


def read_baseline(path):
    baseline = {}
    with open(path) as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if len(fields) == 2:
                baseline[fields[0]] = int(fields[1])
    return baseline


# ------------------------------------------------------------------ table

def main():
    build, baseline_path = sys.argv[1], sys.argv[2]
    load = os.getloadavg()[0]
    cost = counts(build)
    # Large enough for the window at scale 4 where the form places it.
    server, name = start_xvfb(range(240, 300), "4096x2400")
    d = display.Display(name)
    try:
        env = {k: v for k, v in os.environ.items() if k not in ("KIRPAL_SCALE", "GDK_SCALE")}
        env["DISPLAY"] = d.get_display_name()
        draw = drawing(build, env)
        play_share, losses = play(build, d, env)
        idle_share, bare_idle_share = idle(build, d, env)
    finally:
        stop(server)

    failed = []
    line = "%-34s %12s %12s %8s %8s  %s"
    print(line % ("measure", "kirpal", "floor", "ratio", "target", ""))

    def ratio_row(label, game, floor, ratio, target):
        ok = ratio <= target
        if not ok:
            failed.append(label)
        print(line % (label, game, floor, "%.2f" % ratio, "<= %.2f" % target,
                      "ok" if ok else "MISSED"))

    shift, drop, whole = draw["rowshift"], draw["drop"], draw["whole"]
    ratio_row("row shift (2,320 cells), ms", "%.1f" % (shift[0] * 1e3), "%.1f" % (shift[1] * 1e3),
              shift[2], 1.25)
    ratio_row("hard drop (%d cells), ms" % round(draw["cells_per_drop"]), "%.2f" % (drop[0] * 1e3),
              "%.2f" % (drop[1] * 1e3), drop[2], 1.25)
    ratio_row("whole window 390 x 470, ms", "%.3f" % (whole[0] * 1e3), "%.3f" % (whole[1] * 1e3),
              whole[2], 3.0)
    # The floor of a scaled repaint is k squared times the scale-1 repaint.
    for k, at_k in sorted(draw["scaled"].items()):
        ratio_row("whole window at scale %d, ms" % k, "%.3f" % (at_k[0] * 1e3),
                  "%.3f" % (at_k[1] * 1e3), at_k[2], 1.25)

    def share_row(label, share, floor, target):
        ok = share * 100 < target
        if not ok:
            failed.append(label)
        print(line % (label, "%.3f %%" % (share * 100),
                      "-" if floor is None else "%.3f %%" % (floor * 100), "-",
                      "< %g %%" % target, "ok" if ok else "MISSED"))

    share_row("play at level 10, CPU of one core", play_share, None, 3)
    share_row("open window, no game, CPU", idle_share, bare_idle_share, 0.1)

    print()
    baseline = read_baseline(baseline_path)
    print("%-34s %12s %12s %8s %8s" % ("instructions (callgrind)", "now", "baseline", "ratio",
                                        "limit"))
    for key in ("SetColor", "StepDown", "FullRepaint", "RemoveRow29"):
        now = cost.get(key)
        base = baseline.get(key)
        if now is None:
            failed.append(key)
            print("%-34s %12s" % (key, "missing"))
            continue
        if base is None:
            print("%-34s %12d %12s" % (key, now, "-"))
            continue
        ok = now <= base * 1.10
        if not ok:
            failed.append(key)
        print("%-34s %12d %12d %8.3f %8s  %s" % (key, now, base, now / base, "<= 1.10",
                                                 "ok" if ok else "DEARER"))

    print()
    print("Medians of %d rounds; the game's own CPU time in the row shift %.1f ms, in a "
          "whole repaint %.3f ms." % (ROUNDS, shift[3] * 1e3, whole[3] * 1e3))
    print("Play: %g s at level 10, %d games lost and restarted; /proc counts processor time "
          "in steps of %.3f %% of %g s." % (PLAY_SECONDS, losses, 100.0 / TICKS / PLAY_SECONDS,
                                             PLAY_SECONDS))
    print("Load average at the start %.2f on %d cores." % (load, os.cpu_count()))
    if draw["presents"] != {SHIFT_CELLS}:
        print("NOTE: the row shift presented %s times, not %d" %
              (sorted(draw["presents"]), SHIFT_CELLS))
    if losses == 0:
        print("NOTE: no game was lost; level 10 may not have been reached")
    if failed:
        print("MISSED: " + ", ".join(failed))
        sys.exit(1)


if __name__ == "__main__":
    main()
