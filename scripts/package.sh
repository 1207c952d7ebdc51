#!/usr/bin/env bash
# Builds the Debian package of the game with Debian's own tools.
#   scripts/package.sh [DIR]    the .deb lands in DIR (default build-package/)
# The package's version is the FileVersion of the program's version record,
# resources/version.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-package}
mkdir -p "$out"
out=$(cd "$out" && pwd)
"$root/scripts/deps.sh" package

version=$(sed -n 's/^FileVersion=\([0-9.]*\)\r\{0,1\}$/\1/p' "$root/resources/version.txt")
if ! [[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]]; then
  echo "package.sh: no FileVersion in resources/version.txt" >&2
  exit 1
fi

# dpkg-buildpackage builds inside the source tree and writes the package
# beside it, so it works on a copy of its own in DIR: the files git knows,
# ignored ones left out (outside a git work tree: all but .git and build*).
stage=$out/kirpal
rm -rf "$stage"
mkdir -p "$stage"
rel=${out#"$root"/}
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  exclude=()
  [ "$rel" != "$out" ] && exclude=(":(exclude)$rel")
  (cd "$root" && git ls-files -z --cached --others --exclude-standard -- . "${exclude[@]}") |
    while IFS= read -r -d '' f; do
      # Files deleted in the work tree are still in git's index.
      [ -e "$root/$f" ] && printf '%s\0' "$f"
    done | tar -C "$root" --null -T - -cf - | tar -C "$stage" -xf -
else
  tar -C "$root" --exclude=./.git --exclude='./build*' --exclude="./$rel" -cf - . |
    tar -C "$stage" -xf -
fi

# A native package: its one changelog entry is written from the version
# record, dated with the last commit so that a rebuild gives the same files.
maintainer=$(sed -n 's/^Maintainer: //p' "$stage/debian/control")
when=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
cat > "$stage/debian/changelog" <<EOF
kirpal ($version) unstable; urgency=medium

  * Кирпал $version.

 -- $maintainer  $(LC_ALL=C date -u -R -d "@$when")
EOF

# The CMake build directory is kept between runs (the copy's timestamps are
# the originals'), so that a rebuild compiles only what changed.
cache=$out/obj
[ -d "$cache" ] && mv "$cache" "$stage/obj"
trap '[ -d "$stage/obj" ] && mv "$stage/obj" "$cache"' EXIT
rm -f "$out"/kirpal_*.deb "$out"/kirpal_*.changes "$out"/kirpal_*.buildinfo
(cd "$stage" && dpkg-buildpackage --build=binary --no-pre-clean --no-sign -j"$(nproc)")

deb=$(echo "$out"/kirpal_"$version"_*.deb)
echo
echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
