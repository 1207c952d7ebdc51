#!/usr/bin/env bash
# Configures, builds and tests the class library, its headless backend, the
# rules, their tests, the soak and the fuzzers with every window-system
# backend off, on a view of this machine without SDL's and X11's development
# files (hidden in a private mount namespace), as on a machine that has none.
#   headless_build_check.sh SOURCE_DIR BUILD_DIR [CMAKE_OPTION...] [-- CTEST_OPTION...]
set -euo pipefail
[ $# -ge 2 ] || {
  echo "usage: $0 SOURCE_DIR BUILD_DIR [CMAKE_OPTION...] [-- CTEST_OPTION...]" >&2
  exit 2
}
source_dir=$(realpath "$1")
build_dir=$(realpath -m "$2")
shift 2
if [ -z "${KIRPAL_HIDDEN:-}" ]; then
  # Root is needed to mount; elsewhere the same build runs on the full view.
  if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
    exec unshare -m env KIRPAL_HIDDEN=1 "$0" "$source_dir" "$build_dir" "$@"
  fi
  echo "note: not root, so SDL's and X11's files stay visible to this build"
else
  empty=$(mktemp -d)
  hidden=0
  for path in /usr/include/SDL2 /usr/include/X11 /usr/lib/x86_64-linux-gnu/pkgconfig/sdl2.pc \
              /usr/lib/x86_64-linux-gnu/pkgconfig/x11.pc /usr/lib/x86_64-linux-gnu/libSDL2.so \
              /usr/lib/x86_64-linux-gnu/libX11.so; do
    [ -e "$path" ] || continue
    if [ -d "$path" ]; then
      mount --bind "$empty" "$path"
    else
      mount --bind /dev/null "$path"
    fi
    hidden=$((hidden + 1))
  done
  echo "hid $hidden of SDL's and X11's development files"
fi
cmake_options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  cmake_options+=("$1")
  shift
done
[ $# -gt 0 ] && shift
cmake -S "$source_dir" -B "$build_dir" -DKIRPAL_WINDOW_SYSTEMS=OFF -DKIRPAL_BENCH=OFF \
  "${cmake_options[@]}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)" "$@"
