#!/usr/bin/env bash
# Builds everything and runs the tests. With --sanitize, in a separate build
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIRPAL_STRICT="${KIRPAL_STRICT:-OFF}")
if [ "${1:-}" = --sanitize ]; then
  dir=build-asan
  flags+=(-DKIRPAL_SANITIZE=ON -DKIRPAL_BENCH=OFF)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
# Tests of the real window start their own X server; the rest need none.
cd "$dir" && ctest --output-on-failure -j"$(nproc)"
