#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing.
#   scripts/deps.sh run       what building and running the game needs
#   scripts/deps.sh package   that plus what building the Debian package needs
#   scripts/deps.sh test      all that plus what the tests need
set -euo pipefail

packages=(g++ cmake make pkg-config libsdl2-dev libsdl2-ttf-dev libjpeg-dev libx11-dev
          fonts-liberation fonts-tuffy)
mode=${1:-run}
if [ "$mode" = package ] || [ "$mode" = test ]; then
  packages+=(dpkg-dev debhelper)
fi
if [ "$mode" = test ]; then
  # openbox: the window manager of the end-to-end tests on a desktop; libxtst-dev:
  # the keys the SDL backend's contract tests press through the X server.
  packages+=(libgtest-dev libbenchmark-dev xvfb xauth python3 python3-xlib
             desktop-file-utils appstream clang libclang-rt-dev valgrind lintian openbox
             x11-xserver-utils g++-mingw-w64-x86-64-posix libxtst-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
else
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
