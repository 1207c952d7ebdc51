#!/usr/bin/env bash
# The seam between the class library and the window system, as built:
#   seam_check.sh links [GAME] -- PROGRAM...
#       each PROGRAM loads none of libSDL2, libX11 and libwayland-client, not
#       even through another library (ldd); GAME, when given, loads all
#       three, which shows that the check sees them where they are
#   seam_check.sh includes SOURCE_DIR
#       only the SDL backend's files include SDL, X11 or Wayland headers, and only
#       the Windows platform unit, a Windows backend, its contract's test and
#       app/ <windows.h>, and only the web backend and its contract's test
#       emscripten's
set -euo pipefail

window_libraries() {  # prints the SDL, X11 and Wayland libraries a program loads
  local out
  out=$(ldd "$1") || { echo "ldd failed on $1" >&2; exit 2; }
  grep -oE 'lib(SDL2|X11|wayland-client)[-.][^ ]*' <<<"$out" | sort -u || true
}

case ${1:-} in
links)
  shift
  status=0
  if [ "${1:-}" != -- ]; then
    found=$(window_libraries "$1")
    for lib in libSDL2 libX11 libwayland-client; do
      grep -q "^$lib" <<<"$found" || { echo "FAIL: $1 does not load $lib"; status=1; }
    done
    shift
  fi
  [ "${1:-}" = -- ] || { echo "usage: $0 links [GAME] -- PROGRAM..." >&2; exit 2; }
  shift
  [ $# -gt 0 ] || { echo "no programs to check" >&2; exit 2; }
  for program in "$@"; do
    found=$(window_libraries "$program")
    if [ -n "$found" ]; then
      echo "FAIL: $(basename "$program") loads" $found
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "$# programs load neither SDL nor X11 nor Wayland"
  exit $status
  ;;
includes)
  cd "$2"
  # Beside the backend itself: its own tests and its contract's, which look
  # at its windows through SDL and Xlib (and their virtual pad and X
  # server); and the bare SDL program the benchmarks compare with.
  allowed='^(vcl/backend/sdl/Sdl[A-Za-z0-9]*\.(cpp|h)|tests/sdl_(backend|gamepad|contract)_test\.cpp|tests/support/VirtualPad\.h|tests/support/x11/[A-Za-z0-9]*\.(cpp|h)|bench/bare_window\.cpp)$'
  hits=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2?/|SDL[_.]|X11/|wayland-)' \
           app game vcl tests fuzz bench tools || true)
  bad=$(awk -F: -v allowed="$allowed" '$1 !~ allowed' <<<"$hits")
  if [ -n "$bad" ]; then
    echo "FAIL: SDL, X11 or Wayland headers outside the SDL backend:"
    echo "$bad"
    exit 1
  fi
  [ -n "$hits" ] || { echo "FAIL: no SDL include found at all; is the pattern right?"; exit 1; }
  echo "SDL, X11 and Wayland headers only in:" $(cut -d: -f1 <<<"$hits" | sort -u)
  windows_allowed='^(vcl/platform/Win32[A-Za-z0-9]*\.cpp|vcl/backend/win32/[A-Za-z0-9]*\.(cpp|h)|tests/win32_contract_test\.cpp|tests/wine/[A-Za-z0-9_]*\.cpp|app/[A-Za-z0-9]*\.(cpp|h))$'
  hits=$(grep -rniE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](windows|winuser|wingdi|winbase)\.h' \
           app game vcl tests fuzz bench tools || true)
  bad=$(awk -F: -v allowed="$windows_allowed" '$1 !~ allowed' <<<"$hits")
  if [ -n "$hits" ] && [ -n "$bad" ]; then
    echo "FAIL: <windows.h> outside the Windows platform unit, backend, its tests and app/:"
    echo "$bad"
    exit 1
  fi
  [ -n "$hits" ] || { echo "FAIL: no <windows.h> include found at all; is the pattern right?"; exit 1; }
  echo "<windows.h> only in:" $(cut -d: -f1 <<<"$hits" | sort -u)
  web_allowed='^(vcl/backend/web/[A-Za-z0-9]*\.(cpp|h)|tests/web_contract_test\.cpp)$'
  hits=$(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]emscripten[./]' \
           app game vcl tests fuzz bench tools || true)
  bad=$(awk -F: -v allowed="$web_allowed" '$1 !~ allowed' <<<"$hits")
  if [ -n "$hits" ] && [ -n "$bad" ]; then
    echo "FAIL: emscripten's headers outside the web backend and its contract's test:"
    echo "$bad"
    exit 1
  fi
  [ -n "$hits" ] || { echo "FAIL: no emscripten include found at all; is the pattern right?"; exit 1; }
  echo "emscripten's headers only in:" $(cut -d: -f1 <<<"$hits" | sort -u)
  ;;
*)
  echo "usage: $0 links [GAME] -- PROGRAM... | includes SOURCE_DIR" >&2
  exit 2
  ;;
esac
