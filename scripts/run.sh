#!/usr/bin/env bash
# Builds the game and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKIRPAL_TESTS=OFF -DKIRPAL_BENCH=OFF >/dev/null
cmake --build build --target kirpal -j"$(nproc)"
exec build/kirpal
