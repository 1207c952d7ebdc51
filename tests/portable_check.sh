#!/usr/bin/env bash
# The class library's core, the headless backend, the rules and the main
# window compile for Windows, both as they are and after <windows.h>, whose
# macros (CreateWindow, VK_LEFT, MB_OK, IDOK ...) would take any public name
# of ours that matches them.
#   portable_check.sh COMPILER SOURCE_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 COMPILER SOURCE_DIR" >&2; exit 2; }
compiler=$1
cd "$2"
# libjpeg's headers for Windows come with the Windows build itself.
files=$(ls vcl/*.cpp vcl/codecs/*.cpp vcl/platform/Win32Platform.cpp vcl/backend/*.cpp \
           vcl/backend/headless/*.cpp game/*.cpp app/Unit1.cpp | grep -v '^vcl/codecs/Jpeg\.cpp$')
[ -n "$files" ] || { echo "FAIL: no sources found" >&2; exit 2; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
check() {  # FILE [FLAG...]: one compilation; a failure prints its first errors
  local file=$1
  shift
  if ! out=$("$compiler" -fsyntax-only -std=c++20 -Wall -Wextra -Werror -I. "$@" "$file" 2>&1); then
    echo "FAIL: $file ${*:-(plain)}"
    grep -m3 'error' <<<"$out"
    return 1
  fi
}
export -f check
export compiler
status=0
for file in $files; do
  printf '%s\n%s -include windows.h\n' "$file" "$file"
done | xargs -P"$(nproc)" -L1 bash -c 'check "$@"' _ >"$log" || status=1
cat "$log"
count=$(wc -w <<<"$files")
[ $status -eq 0 ] && echo "$count files compile for Windows, with and without <windows.h>"
exit $status
