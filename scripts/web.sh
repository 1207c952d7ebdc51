#!/usr/bin/env bash
# Builds the game for the browser in build-web/ with Debian's emscripten:
# index.html, kirpal.js and kirpal.wasm, static files any web server serves.
#   scripts/web.sh           installs what is missing (scripts/deps.sh web), builds
#   scripts/web.sh --serve   then serves build-web/ on 127.0.0.1 (port KIRPAL_WEB_PORT,
#                            8000 by default) and prints the address
#   scripts/web.sh --test    then runs the browser's tests in Debian's chromium:
#                            the page end to end (tests/web/e2e.mjs) and the
#                            backend contract (tests/web/contract.mjs)
#
# Like the Windows build it has inputs it makes itself, kept in build-web/
# and reused while their sources stay the same:
#   host/   a native build of the generators (gen_glyphs, gen_icon), which
#           run at build time
#   deps/   libjpeg from Debian's own source package and GoogleTest from the
#           sources Debian ships, both compiled to WebAssembly, static
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-}
case $mode in "" | --serve | --test) ;; *) echo "usage: $0 [--serve | --test]" >&2; exit 2 ;; esac
scripts/deps.sh web

dir=$root/build-web
deps=$dir/deps
prefix=$deps/prefix
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))
mkdir -p "$deps"
# emscripten's tools load Debian's node modules (acorn) from there.
export NODE_PATH=/usr/share/nodejs
# CMake's checks run what they compile; node runs it, without the fetch API
# that Debian's node 18 warns about.
emulator="-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch"

cmake -S . -B "$dir/host" -DCMAKE_BUILD_TYPE=Release -DKIRPAL_TESTS=OFF -DKIRPAL_BENCH=OFF \
  -DKIRPAL_BACKEND_SDL=OFF >/dev/null
cmake --build "$dir/host" -j"$jobs" --target gen_glyphs gen_icon

built() { [ "$(cat "$prefix/.$1" 2>/dev/null)" = "$2" ]; }

# libjpeg: Debian's source package, plain C (no SIMD in WebAssembly), so
# that every browser shows the background's pixels as the Linux program does.
jpeg_version=$(apt-cache showsrc --only-source libjpeg-turbo | sed -n 's/^Version: //p' | sort -V | tail -1)
if ! built libjpeg "$jpeg_version"; then
  start=$SECONDS
  rm -rf "$deps/libjpeg-src" "$deps/libjpeg-build"
  mkdir -p "$deps/libjpeg-src"
  sandbox=()
  [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
  (cd "$deps/libjpeg-src" && apt-get source -qq "${sandbox[@]}" "libjpeg-turbo=$jpeg_version" >/dev/null)
  src=$(find "$deps/libjpeg-src" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)
  emcmake cmake -S "$src" -B "$deps/libjpeg-build" "$emulator" -DCMAKE_BUILD_TYPE=Release \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
  cmake --build "$deps/libjpeg-build" -j"$jobs" --target jpeg-static >/dev/null
  mkdir -p "$prefix/include" "$prefix/lib"
  cp "$deps/libjpeg-build/libjpeg.a" "$prefix/lib/"
  cp "$src"/{jpeglib.h,jerror.h,jmorecfg.h} "$deps/libjpeg-build/jconfig.h" "$prefix/include/"
  echo "$jpeg_version" >"$prefix/.libjpeg"
  echo "libjpeg $jpeg_version for the browser built in $((SECONDS - start)) s"
fi

# GoogleTest for the backend contract, which runs in the browser; one
# thread there.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
if ! built gtest "$gtest_version"; then
  rm -rf "$deps/gtest-build"
  emcmake cmake -S /usr/src/googletest -B "$deps/gtest-build" "$emulator" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON \
    -DCMAKE_CXX_FLAGS=-fexceptions -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$deps/gtest-build" -j"$jobs" --target install >/dev/null
  echo "$gtest_version" >"$prefix/.gtest"
fi

# The browser's build. Release: the code the page ships.
emcmake cmake -S . -B "$dir" "$emulator" -DKIRPAL_HOST_TOOLS="$dir/host" \
  -DCMAKE_BUILD_TYPE=Release -DKIRPAL_TESTS=OFF -DKIRPAL_BENCH=OFF -DKIRPAL_WEB_CONTRACT=ON \
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DJPEG_INCLUDE_DIR="$prefix/include" \
  -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DKIRPAL_STRICT="${KIRPAL_STRICT:-OFF}" >/dev/null
cmake --build "$dir" -j"$jobs"
echo "built: $dir/index.html $dir/kirpal.js $dir/kirpal.wasm"

case $mode in
--serve)
  port=${KIRPAL_WEB_PORT:-8000}
  echo "Кирпал: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
  exec python3 -m http.server --bind 127.0.0.1 --directory "$dir" "$port"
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
  node tests/web/e2e.mjs "$dir" "$reference"
  node tests/web/contract.mjs "$dir"
  ;;
esac
