#!/usr/bin/env bash
# Builds the game for the browser in build-web/ with Debian's emscripten. The
# site, the files a player downloads and nothing else, is build-web/site/:
# index.html, kirpal.js, kirpal.wasm, the manifest, its icons and the worker
# that keeps them for play offline; any web server serves it as it is.
#   scripts/web.sh           installs what is missing (scripts/deps.sh web), builds
#   scripts/web.sh --serve   then serves build-web/site/ on 127.0.0.1 (port
#                            KIRPAL_WEB_PORT, 8000 by default) and prints the address
#   scripts/web.sh --test    then runs the browser's tests in Debian's chromium:
#                            the page end to end (tests/web/e2e.mjs), the site
#                            fitted, installable and offline (tests/web/site.mjs),
#                            play by touch and by gamepad (tests/web/play.mjs)
#                            and the backend contract (tests/web/contract.mjs)
#
# Like the Windows build it has inputs it makes itself, kept in build-web/
# and reused while their sources stay the same:
#   host/   a native build of the generators (gen_glyphs, gen_icon), which
#           run at build time
#   deps/   libjpeg from Debian's own source package and GoogleTest from the
#           sources Debian ships, both compiled to WebAssembly, static
# (scripts/lib.sh makes both, for the Windows build too).
set -euo pipefail
# shellcheck source=SCRIPTDIR/lib.sh
. "$(dirname "$0")/lib.sh"
mode=${1:-}
case $mode in "" | --serve | --test) ;; *) echo "usage: $0 [--serve | --test]" >&2; exit 2 ;; esac
scripts/deps.sh web

# emscripten's tools load Debian's node modules (acorn) from there.
export NODE_PATH=/usr/share/nodejs
# CMake's checks run what they compile; node runs it, without the fetch API
# that Debian's node 18 warns about.
cross_build "$root/build-web" $(( $(nproc) < 2 ? $(nproc) : 2 )) emcmake \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch"
host_tools
# Plain C (no SIMD in WebAssembly), so that every browser shows the
# background's pixels as the Linux program does.
build_libjpeg "for the browser" quiet -DWITH_SIMD=OFF
# For the backend contract, which runs in the browser; one thread there.
build_gtest -Dgtest_disable_pthreads=ON -DCMAKE_CXX_FLAGS=-fexceptions

# The browser's build. Release: the code the page ships.
cross_cmake . "$dir" -DKIRPAL_HOST_TOOLS="$dir/host" \
  -DCMAKE_BUILD_TYPE=Release -DKIRPAL_TESTS=OFF -DKIRPAL_BENCH=OFF -DKIRPAL_WEB_CONTRACT=ON \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DJPEG_INCLUDE_DIR="$prefix/include" \
  -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DKIRPAL_STRICT="${KIRPAL_STRICT:-OFF}"
cmake --build "$dir" -j"$jobs"
site=$dir/site
echo "built: $site/ ($(cd "$site" && echo *))"

case $mode in
--serve)
  port=${KIRPAL_WEB_PORT:-8000}
  echo "Кирпал: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
  ;;
--test)
  # playwright-core as the committed lock file names it, without a browser
  # of its own: the tests drive Debian's chromium.
  mkdir -p "$dir/node"
  cp tests/web/package.json tests/web/package-lock.json "$dir/node/"
  (cd "$dir/node" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  export NODE_PATH=$dir/node/node_modules
  # The Linux program's client area, the picture the page must equal:
  # build/kirpal of this checkout (scripts/test.sh makes it).
  linux=${KIRPAL_LINUX_PROGRAM:-$root/build/kirpal}
  reference=$dir/linux-client.rgba
  rm -f "$reference"
  if [ -x "$linux" ]; then
    /usr/bin/python3 tests/web/linux_reference.py "$linux" "$reference"
  elif [ "${KIRPAL_STRICT:-OFF}" = ON ]; then
    echo "the Linux program $linux is missing (scripts/test.sh builds it)"
    exit 1
  fi
  node tests/web/e2e.mjs "$site" "$reference"
  node tests/web/site.mjs "$site"
  node tests/web/play.mjs "$site"
  node tests/web/contract.mjs "$dir"
  ;;
esac
