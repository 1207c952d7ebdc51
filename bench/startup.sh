#!/usr/bin/env bash
# Builds the game and the bare SDL program in Release and compares their
# start-up under Xvfb, stage by stage, and their memory, kind by kind
# (bench/startup.py).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKIRPAL_TESTS=OFF >/dev/null
cmake --build build-bench --target kirpal bare_window -j"$(nproc)"
/usr/bin/python3 bench/startup.py build-bench/kirpal build-bench/bare_window
