#!/usr/bin/env bash
# Builds the game, its bench drivers and the bare SDL program in Release and
# prints one table: the row shift, the hard drop, a whole repaint and the CPU
# cost of play under Xvfb, each against its floor, and the instruction
# counts of the basic operations against bench/baseline.txt.
#   ROUNDS=n        rounds of the drawing measurements (default 9)
#   PLAY_SECONDS=s  length of each CPU measurement (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKIRPAL_TESTS=ON -DKIRPAL_BENCH=ON >/dev/null
cmake --build build-bench --target kirpal bare_window perf_driver costs_driver kirpal_bench -j"$(nproc)"
# Debian's python3, where python3-xlib is installed.
/usr/bin/python3 bench/perf.py build-bench bench/baseline.txt
