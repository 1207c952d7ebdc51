#!/usr/bin/env python3
"""Starts the real executable where no window can open: each failed start
exits with 1 and says on one line of standard error what failed, naming the
display or the SDL_VIDEODRIVER setting, and nothing else is printed (no
library's own complaints, such as libwayland's about XDG_RUNTIME_DIR)."""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xharness import fail, lock_held  # noqa: E402



def main():
    exe = sys.argv[1]
    # An X display nobody serves: the last number of the close loop's range,
    # which it takes only when all others are held.
    dead = ":299" if not lock_held(299) else "/nonexistent/kirpal-test:0"
    runtime = tempfile.mkdtemp(prefix="kirpal-runtime-")
    # Each case: the environment beyond a clean one, and what the line names.
    cases = [
        ("no display at all", {}, ["DISPLAY", "WAYLAND_DISPLAY"]),
        ("an X display that does not answer, XDG_RUNTIME_DIR unset",
         {"DISPLAY": dead}, ['X display "%s"' % dead]),
        ("a Wayland display that does not answer",
         {"WAYLAND_DISPLAY": "kirpal-none", "XDG_RUNTIME_DIR": runtime},
         ['Wayland display "kirpal-none"']),
        ("a Wayland display, XDG_RUNTIME_DIR unset",
         {"WAYLAND_DISPLAY": "kirpal-none"}, ['Wayland display "kirpal-none"', "XDG_RUNTIME_DIR"]),
        ("neither display answers",
         {"DISPLAY": dead, "WAYLAND_DISPLAY": "kirpal-none", "XDG_RUNTIME_DIR": runtime},
         ['X display "%s"' % dead, 'Wayland display "kirpal-none"']),
        ("SDL_VIDEODRIVER=wayland with no compositor",
         {"SDL_VIDEODRIVER": "wayland", "DISPLAY": dead}, ["SDL_VIDEODRIVER=wayland"]),
        ("SDL_VIDEODRIVER=x11 with no X server",
         {"SDL_VIDEODRIVER": "x11", "DISPLAY": dead}, ["SDL_VIDEODRIVER=x11", dead]),
        ("an SDL_VIDEODRIVER that does not exist",
         {"SDL_VIDEODRIVER": "kirpal-none", "DISPLAY": dead}, ["SDL_VIDEODRIVER=kirpal-none"]),
        ("SDL_VIDEODRIVER=offscreen, which shows nothing",
         {"SDL_VIDEODRIVER": "offscreen"}, ["SDL_VIDEODRIVER=offscreen"]),
    ]
    clean = {k: v for k, v in os.environ.items()
             if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR",
                          "KIRPAL_VIDEO")}
    try:
        for what, env, names in cases:
            run = subprocess.run([exe], env=dict(clean, **env), capture_output=True, text=True,
                                 timeout=20)
            lines = run.stderr.splitlines()
            if run.returncode != 1 or run.stdout or len(lines) != 1:
                fail("%s: exit code %d, output %r, standard error %r"
                     % (what, run.returncode, run.stdout, run.stderr))
            missing = [name for name in names if name not in lines[0]]
            if missing or "annot open" not in lines[0]:
                fail("%s: %r does not name %s" % (what, lines[0], missing))
            print("%s: %s" % (what, lines[0]))
    finally:
        os.rmdir(runtime)
    print("startup errors test passed")


if __name__ == "__main__":
    main()
