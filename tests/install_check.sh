#!/usr/bin/env bash
# Installs into a temporary prefix and validates what lands there as a
# desktop would see it.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/kirpal share/applications/kirpal.desktop share/icons/hicolor/32x32/apps/kirpal.png \
         share/icons/hicolor/scalable/apps/kirpal.svg share/man/man6/kirpal.6 \
         share/metainfo/io.github.zumbra.kirpal.metainfo.xml \
         share/icons/hicolor/{16x16,24x24,48x48,64x64,128x128,256x256}/apps/kirpal.png; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
out=$(desktop-file-validate "$prefix/share/applications/kirpal.desktop" 2>&1) || true
[ -z "$out" ] || { echo "desktop-file-validate: $out"; exit 1; }
appstreamcli validate --no-net "$prefix/share/metainfo/io.github.zumbra.kirpal.metainfo.xml"
grep -q 'version="1.0.0.0"' "$prefix/share/metainfo/io.github.zumbra.kirpal.metainfo.xml"
grep -q 'Zumbra' "$prefix/share/metainfo/io.github.zumbra.kirpal.metainfo.xml"
echo "installed and valid"
