#!/usr/bin/env python3
"""Runs tick_driver on each platform under one Xvfb of its own and prints a
table of the tick intervals: median and worst, in milliseconds.

    ticks.py TICKS SLOW_TICKS LINUX_DRIVER WINE WINDOWS_DRIVER
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xharness import start_xvfb, stop  # noqa: E402


def measure(command, env):
    out = subprocess.run(command, env=env, capture_output=True, text=True, check=True,
                         timeout=600).stdout
    rows = {}
    for line in out.splitlines():
        fields = dict(f.split("=") for f in line.split())
        rows[int(fields["interval"])] = (float(fields["median"]), float(fields["worst"]))
    return rows


def main():
    ticks, slow, linux, wine, windows = sys.argv[1:6]
    server, name = start_xvfb(range(400, 440))
    try:
        env = dict(os.environ, DISPLAY=name)
        results = [("Linux (SDL)", measure([linux, ticks, slow], env)),
                   ("Wine (Win32)", measure([wine, windows, ticks, slow], env))]
    finally:
        stop(server)
    print("%-14s %22s %22s" % ("ms", "17: median / worst", "1000: median / worst"))
    for platform, rows in results:
        print("%-14s %12.2f / %7.2f %12.2f / %7.2f" % (platform, *rows[17], *rows[1000]))


if __name__ == "__main__":
    main()
