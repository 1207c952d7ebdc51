#!/usr/bin/env bash
# Builds the game's class library, its headless backend, the rules and their
# tests for 64-bit Windows in build-windows/, with Debian's mingw-w64.
# Beside kirpal.exe it makes the release: kirpal-<version>-windows-x64.zip and
# the installer kirpal-<version>-setup.exe (scripts/windows_release.py).
# With --test, also runs the tests there under Wine, with an Xvfb and openbox
# of its own for the windows of the Win32 backend's tests, and then tries the
# release in a fresh Wine prefix of its own (tests/e2e/windows_release_test.py).
#
# The build has three inputs that it cannot make itself, all built here into
# build-windows/ and reused while their sources stay the same:
#   host/      a native build of this tree's generators (gen_glyphs, gen_icon):
#              they run at build time, so they are the build machine's programs
#   deps/      libjpeg, from Debian's own source package, and GoogleTest, from
#              the sources Debian ships, both compiled for Windows, static
#   wine/      the Wine prefix the tests run in (made by --test)
# The first two are made as for the browser's build, by scripts/lib.sh.
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
. "$(dirname "$0")/lib.sh"
scripts/deps.sh windows

cross_build "$root/build-windows" "$(nproc)" "" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
host_tools
# SIMD code as on Linux, through nasm.
build_libjpeg "for Windows" shown -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_INSTALL_PREFIX="$prefix"
# shellcheck disable=SC2119 # the toolchain file says all it needs
build_gtest

# The Windows build. Release: the same code the program ships.
cross_cmake . "$dir" -DKIRPAL_WINDOWS_PREFIX="$prefix" -DKIRPAL_HOST_TOOLS="$dir/host" \
  -DCMAKE_BUILD_TYPE=Release -DKIRPAL_BENCH=OFF -DKIRPAL_STRICT="${KIRPAL_STRICT:-OFF}"
cmake --build "$dir" -j"$jobs"
/usr/bin/python3 scripts/windows_release.py "$dir"

[ "${1:-}" = --test ] || exit 0
# One Wine server for the whole run, in the build's own prefix, kept alive
# between the test programs so that each starts in a fraction of a second.
# Wine's own services are started here, before the tests: started by the
# first test program, they would hold its output pipe open and CTest would
# wait for them to the end. The 32-bit loader's absence is no error here.
export WINEPREFIX=$dir/wine WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"  # the server starts in it, before wineboot fills it
wineserver -k 2>/dev/null || true  # one left by an interrupted run would refuse -p
# The Win32 backend's contract shows real windows, which under Wine are an X
# server's: a private Xvfb's, on the first free display number (or on
# KIRPAL_WINE_DISPLAY's, e.g. 425), with openbox, as a desktop has a window
# manager (without one Wine waits a second or two for each window to be
# shown or hidden). Both start before Wine's own services so that these run
# on the display too. Whatever way the run ends, all three servers go.
xvfb='' wm=''
stop_servers() {
  wineserver -k 2>/dev/null || true
  for pid in $wm $xvfb; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap stop_servers EXIT
rm -f "$dir/xvfb.display"
Xvfb ${KIRPAL_WINE_DISPLAY:+":$KIRPAL_WINE_DISPLAY"} -displayfd 3 -nolisten tcp -noreset \
  -screen 0 1024x768x24 3>"$dir/xvfb.display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
# ready <file> <pid> <name> <log>: waits up to 10 s for a server to write
# the file it writes once it serves; one that ended or never got there fails
# the run with its log.
ready() {
  for _ in $(seq 100); do
    [ -s "$1" ] && return 0
    kill -0 "$2" 2>/dev/null || { cat "$4"; echo "$3 did not start"; exit 1; }
    sleep 0.1
  done
  cat "$4"
  echo "$3 did not start in 10 s"
  exit 1
}
# It writes its display number once it takes connections.
ready "$dir/xvfb.display" "$xvfb" Xvfb "$dir/xvfb.log"
DISPLAY=:$(cat "$dir/xvfb.display")
export DISPLAY
unset WAYLAND_DISPLAY
# openbox runs its start-up command once it manages the screen.
rm -f "$dir/openbox.ready"
openbox --startup "sh -c \"echo ready >'$dir/openbox.ready'\"" >"$dir/openbox.log" 2>&1 &
wm=$!
ready "$dir/openbox.ready" "$wm" openbox "$dir/openbox.log"
wineserver -p
wine wineboot --init </dev/null >"$dir/wineboot.log" 2>&1 || { cat "$dir/wineboot.log"; exit 1; }
(cd "$dir" && ctest --output-on-failure -j"$jobs")
# Debian's python3, where python3-xlib is installed.
/usr/bin/python3 tests/e2e/windows_release_test.py "$dir"
