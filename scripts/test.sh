#!/usr/bin/env bash
# Builds everything and runs the tests. With --sanitize, in a separate build
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
dir=build
# Every option said, not left to the cache: scripts/run.sh configures the
# same build/ without the tests.
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIRPAL_STRICT="${KIRPAL_STRICT:-OFF}" -DKIRPAL_TESTS=ON)
if [ "${1:-}" = --sanitize ]; then
  dir=build-asan
  flags+=(-DKIRPAL_SANITIZE=ON -DKIRPAL_BENCH=OFF)
else
  flags+=(-DKIRPAL_BENCH=ON)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
# Tests of the real window start their own X server; the rest need none.
cd "$dir" && ctest --output-on-failure --no-tests=error -j"$(nproc)"
