#!/usr/bin/env bash
# The README's promise, kept on a fresh machine: a minimal Debian of this
# machine's own release, made on the spot with debootstrap in build-fresh/,
# where nothing is installed but what the README's commands install
# themselves. There `./scripts/run.sh` has to open the game's window (shown
# on an Xvfb of this machine's) and `./scripts/test.sh` has to pass every
# test. Run as root (chroot and mounts); the tree copied in is this
# checkout's files, without its builds.
#   tests/fresh_machine.sh [--keep]   --keep: leave build-fresh/ for a look
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
[ "$(id -u)" -eq 0 ] || { echo "fresh_machine.sh: needs root (debootstrap, chroot)"; exit 1; }
scripts/deps.sh fresh

work=$src/build-fresh
root=$work/root
. /etc/os-release
release=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
# The archive this machine's own lists name for Debian, else Debian's.
mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 2>/dev/null |
  grep -m1 -E '/debian/?$' || true)
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}
security=${mirror%/debian}/debian-security

# Mounted file systems inside the root are never deleted through: each is
# unmounted first, and rm stays on the root's own file system.
unmount() {
  local point
  for point in $(findmnt -rn -o TARGET | grep -F "$root/" | sort -r); do
    umount -l "$point" 2>/dev/null || true
  done
}
clean() {
  unmount
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "fresh_machine.sh: $root still has mounts; not deleted"
    return 1
  fi
  rm -rf --one-file-system "$root"
}
started=$SECONDS
phase() { echo "== fresh machine: $1 ($((SECONDS - started)) s)"; }

clean
rm -rf "$work"
mkdir -p "$work"
phase "debootstrap --variant=minbase $release from $mirror"
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -30 "$work/debootstrap.log"; exit 1; }
keep=0
[ "${1:-}" != --keep ] || keep=1
# However the run ends: the Xvfb below stopped, the mounts gone, and the root
# with them unless kept.
xvfb=
stop_all() {
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
  if [ "$keep" = 1 ]; then unmount; else clean; fi
}
trap stop_all EXIT

# As a fresh install's lists: the release, its updates, its security fixes.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# No services start inside (a package's postinst would start them on the
# host's kernel, outside any init).
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
# What lets this machine reach the registries: its certificate bundle (for
# apt over https and for npm) and its proxies, as apt and the environment
# have them.
ca=/etc/ssl/certs/ca-certificates.crt
passed=(KIRPAL_STRICT="${KIRPAL_STRICT:-ON}" HOME=/root TERM=dumb LANG=C.UTF-8
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
if [ -f "$ca" ]; then
  mkdir -p "$root/etc/ssl"
  cp "$ca" "$root/etc/ssl/host-ca.crt"
  echo 'Acquire::https::CAInfo "/etc/ssl/host-ca.crt";' >"$root/etc/apt/apt.conf.d/90host-ca"
  passed+=(NODE_EXTRA_CA_CERTS=/etc/ssl/host-ca.crt SSL_CERT_FILE=/etc/ssl/host-ca.crt
           CURL_CA_BUNDLE=/etc/ssl/host-ca.crt)
fi
apt-config dump | grep -i '^Acquire::[a-z]*::Proxy' >"$root/etc/apt/apt.conf.d/90host-proxy" || true
for name in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
  [ -z "${!name:-}" ] || passed+=("$name=${!name}")
done

mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
mount -t tmpfs tmpfs "$root/run"
mount -t tmpfs tmpfs "$root/tmp"

# The checkout's own files (tracked and new, never its builds).
mkdir -p "$root/src"
git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C "$root/src"
inside=(chroot "$root" /usr/bin/env -i "${passed[@]}")

# The window, on an Xvfb of this machine's: the chroot shares its network,
# so the program reaches the server's abstract socket.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$work/xvfb.display" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/xvfb.display" ] && break; sleep 0.1; done
[ -s "$work/xvfb.display" ] || { cat "$work/xvfb.log"; echo "Xvfb did not start"; exit 1; }
shown=:$(cat "$work/xvfb.display")
phase "./scripts/run.sh, its window on $shown"
DISPLAY=$shown /usr/bin/python3 tests/e2e/window_opened.py --log "$work/run.log" -- \
  "${inside[@]}" DISPLAY="$shown" sh -c 'cd /src && exec ./scripts/run.sh'
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
xvfb=

phase "./scripts/test.sh"
status=0
"${inside[@]}" sh -c 'cd /src && ./scripts/test.sh' >"$work/test.log" 2>&1 || status=$?
grep -E '^Installing:' "$work/test.log" || true
sed -n '/tests passed, /,$p' "$work/test.log"
if [ "$status" -ne 0 ]; then
  tail -80 "$work/test.log"
  echo "fresh machine: ./scripts/test.sh failed ($status)"
  exit 1
fi
phase "passed"
