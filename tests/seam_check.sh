#!/usr/bin/env bash
# The seam between the class library and the window systems, as built and as
# written. Each backend's folder says in its seam.sh which headers and
# libraries are its window system's (vcl/backend/FOLDER/seam.sh).
#   seam_check.sh links [--game GAME] FOLDER... -- PROGRAM...
#       each PROGRAM loads none of the backends' libraries, not even through
#       another library (ldd); GAME, when given, loads all of them, which
#       shows that the check sees them where they are
#   seam_check.sh includes SOURCE_DIR FOLDER...
#       only each backend's own folder, and the files its seam.sh names,
#       include its window system's headers; and each backend's headers are
#       included somewhere, which shows that the pattern finds them
set -euo pipefail

# seam <source dir> <folder>: the backend's headers, elsewhere and libraries.
seam() {
  headers='' elsewhere='' libraries=''
  local file=$1/vcl/backend/$2/seam.sh
  [ -f "$file" ] || { echo "FAIL: vcl/backend/$2 has no seam.sh" >&2; exit 2; }
  # shellcheck source=/dev/null
  . "$file"
}

loaded() {  # prints which of the libraries a program loads
  local out
  out=$(ldd "$1") || { echo "ldd failed on $1" >&2; exit 2; }
  for lib in $libraries; do
    grep -qE "(^|[[:space:]/])$lib[-.]" <<<"$out" && echo "$lib"
  done
  true
}

case ${1:-} in
links)
  shift
  game=''
  if [ "${1:-}" = --game ]; then
    game=$2
    shift 2
  fi
  all=''
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    seam "$(dirname "$0")/.." "$1"
    all+=" $libraries"
    shift
  done
  [ "${1:-}" = -- ] || { echo "usage: $0 links [--game GAME] FOLDER... -- PROGRAM..." >&2; exit 2; }
  shift
  libraries=$all
  [ -n "${libraries// /}" ] || { echo "FAIL: the backends' seam.sh name no libraries" >&2; exit 2; }
  [ $# -gt 0 ] || { echo "no programs to check" >&2; exit 2; }
  status=0
  if [ -n "$game" ]; then
    found=$(loaded "$game")
    for lib in $libraries; do
      grep -qx "$lib" <<<"$found" || { echo "FAIL: $game does not load $lib"; status=1; }
    done
  fi
  for program in "$@"; do
    found=$(loaded "$program")
    if [ -n "$found" ]; then
      echo "FAIL: $(basename "$program") loads" $found
      status=1
    fi
  done
  [ $status -eq 0 ] && echo "$# programs load none of:$libraries"
  exit $status
  ;;
includes)
  [ $# -ge 3 ] || { echo "usage: $0 includes SOURCE_DIR FOLDER..." >&2; exit 2; }
  source_dir=$2
  shift 2
  cd "$source_dir"
  status=0
  for folder in "$@"; do
    seam . "$folder"
    if [ -z "$headers" ]; then
      echo "$folder: no window system's headers to look for"
      continue
    fi
    allowed="^(vcl/backend/$folder/.*${elsewhere:+|$elsewhere})\$"
    hits=$(grep -rniE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
             "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$headers" \
             app game vcl tests fuzz bench tools || true)
    if [ -z "$hits" ]; then
      echo "FAIL: no include of the $folder backend's headers at all; is its pattern right?"
      status=1
      continue
    fi
    bad=$(awk -F: -v allowed="$allowed" '$1 !~ allowed' <<<"$hits")
    if [ -n "$bad" ]; then
      echo "FAIL: the $folder backend's window system's headers outside its folder:"
      echo "$bad"
      status=1
      continue
    fi
    echo "$folder: its headers only in" $(cut -d: -f1 <<<"$hits" | sort -u)
  done
  exit $status
  ;;
*)
  echo "usage: $0 links [--game GAME] FOLDER... -- PROGRAM... | includes SOURCE_DIR FOLDER..." >&2
  exit 2
  ;;
esac
