#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing.
#   scripts/deps.sh run       what building and running the game needs
#   scripts/deps.sh package   that plus what building the Debian package needs
#   scripts/deps.sh test      all that plus what the tests need
#   scripts/deps.sh windows   what the run mode needs (the build machine's
#                             generators) plus the cross compiler, the sources
#                             of libjpeg and GoogleTest, NSIS for the installer,
#                             and Wine, Xvfb and openbox for the tests
#   scripts/deps.sh web       the build machine's generators, emscripten and
#                             node, the sources of libjpeg and GoogleTest, and
#                             for the tests npm, Chromium and what reads the
#                             Linux program's window (Xvfb, python3-xlib)
#   scripts/deps.sh fresh     what tests/fresh_machine.sh needs on this machine
#                             to make a fresh Debian and show its window
set -euo pipefail

# libwayland-dev: the SDL backend asks a Wayland compositor what it offers;
# libdecor-0-0 and its cairo plugin draw the window's title bar on a Wayland
# desktop that draws none itself (SDL loads libdecor when it runs).
packages=(g++ cmake make pkg-config libsdl2-dev libfreetype-dev libjpeg-dev libx11-dev
          libwayland-dev libdecor-0-0 libdecor-0-plugin-1-cairo fonts-liberation fonts-tuffy)
mode=${1:-run}
# build-essential: dpkg-buildpackage checks for it among the build's
# dependencies, and --no-install-recommends brings it with nothing else.
if [ "$mode" = package ] || [ "$mode" = test ]; then
  packages+=(dpkg-dev debhelper build-essential)
fi
if [ "$mode" = test ]; then
  # openbox: the window manager of the end-to-end tests on a desktop; libxtst-dev:
  # the keys the SDL backend's contract tests press through the X server;
  # weston (with its screenshooter) and ImageMagick: the test of the Wayland
  # path, which reads weston's screenshots; DejaVu Sans and Nimbus Sans
  # (with Liberation Sans above): the sans faces it draws title bars in.
  packages+=(libgtest-dev libbenchmark-dev xvfb xauth python3 python3-xlib
             desktop-file-utils appstream clang libclang-rt-dev valgrind lintian openbox
             x11-xserver-utils g++-mingw-w64-x86-64-posix libxtst-dev weston imagemagick
             fonts-dejavu-core fonts-urw-base35)
fi
# nasm: libjpeg's SIMD code; dpkg-dev: apt-get source unpacks with it;
# nsis: the installer (its 64-bit stubs). The release's test shows the
# installed game on an Xvfb with openbox, and finds its window with Xlib.
if [ "$mode" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix nasm dpkg-dev googletest wine wine64 nsis
             xvfb xauth openbox python3 python3-xlib)
fi

# emscripten's linker runs node with Debian's own modules (acorn); npm
# installs the tests' playwright-core, which drives Debian's chromium.
if [ "$mode" = web ]; then
  packages+=(emscripten nodejs dpkg-dev googletest chromium xvfb xauth python3 python3-xlib)
  # A node from elsewhere (NodeSource's) brings its own npm, which Debian's
  # package would conflict with.
  command -v npm >/dev/null || packages+=(npm)
fi

if [ "$mode" = fresh ]; then
  packages=(debootstrap xvfb python3 python3-xlib git)
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# apt-get source needs the source lists: where none are configured, the same
# Debian archives as the binary packages' (deb822 or one-line form).
ensure_sources() {
  apt-cache showsrc libjpeg-turbo 2>/dev/null | grep -q '^Package:' && return 0
  local list=/etc/apt/sources.list.d/kirpal-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${as_root[@]}" tee "$list.sources" >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      grep -i debian | sed 's/^deb /deb-src /' | "${as_root[@]}" tee "$list.list" >/dev/null
  fi
  "${as_root[@]}" apt-get update -qq
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ "$mode" = windows ] || [ "$mode" = web ]; then
  ensure_sources
fi
