#!/usr/bin/env bash
# The timer's tick intervals at 17 ms (level 10) and 1000 ms on the real
# backends: SDL on Linux and Win32 under Wine, side by side (bench/ticks.py).
#   TICKS=120 SLOW_TICKS=5 ./bench/ticks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh test
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKIRPAL_TESTS=OFF >/dev/null
cmake --build build-bench --target tick_driver -j"$(nproc)"
scripts/windows.sh
cmake --build build-windows --target tick_driver -j"$(nproc)"
export WINEPREFIX=$root/build-windows/wine WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -k 2>/dev/null || true
wineserver -p
trap 'wineserver -k' EXIT
wine wineboot --init </dev/null >/dev/null 2>&1
/usr/bin/python3 bench/ticks.py "${TICKS:-120}" "${SLOW_TICKS:-5}" build-bench/tick_driver \
  wine build-windows/tick_driver.exe
