#!/usr/bin/env bash
# Builds kirpal.exe and the bare Win32 program in Release (scripts/windows.sh)
# and compares their start-up and memory under Wine, alternating under one
# Xvfb, in a Wine prefix of the bench's own (bench/wine_startup.py).
#   ROUNDS=10 WM=none ./bench/windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/windows.sh
cmake --build build-windows --target bare_win32 -j"$(nproc)"
export WINEPREFIX=$root/build-winbench/wine WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
# The script ends its Wine server itself; this is for a run killed outright.
trap 'wineserver -k 2>/dev/null || true' EXIT
/usr/bin/python3 bench/wine_startup.py build-windows/kirpal.exe build-windows/bare_win32.exe
