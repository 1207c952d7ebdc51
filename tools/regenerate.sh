#!/bin/sh
# Builds the asset generators and rewrites the generated files in resources/.
# The build directory may be given as the first argument.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${TMPDIR:-/tmp}/kirpal-tools-build}

cmake -S "$root" -B "$build" -DKIRPAL_TESTS=OFF -DKIRPAL_BENCH=OFF >/dev/null
cmake --build "$build" --target gen_tiles gen_background gen_icon -j2

"$build/gen_tiles" "$root/resources/tiles.bmp"
"$build/gen_background" "$root/resources/background.jpg"
"$build/gen_icon" "$root/resources/mainicon.ico" "$root/resources/kirpal.png" \
  "$root/resources/kirpal.svg" \
  "$root"/resources/kirpal-16.png "$root"/resources/kirpal-24.png "$root"/resources/kirpal-48.png \
  "$root"/resources/kirpal-64.png "$root"/resources/kirpal-128.png "$root"/resources/kirpal-256.png
echo "regenerated: tiles.bmp background.jpg mainicon.ico kirpal.png kirpal.svg kirpal-*.png"
