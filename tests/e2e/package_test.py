#!/usr/bin/env python3
"""The Debian package from end to end: builds it with scripts/package.sh,
checks its version, files and dependencies, runs lintian (no error, no
warning), installs it with dpkg, starts the installed game from its desktop
entry under Xvfb, closes the window as a window manager does and expects
exit code 0, purges the package and expects the system's files as they were.

    package_test.py SOURCE_DIR OUT_DIR [--strict]

It installs into the real system, so it needs root; without root, or
without the packaging tools, it is skipped (exit 77), unless --strict."""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

SKIP = 77
PACKAGE = "kirpal"
# The PATH that Debian gives a user's session (/etc/profile, login.defs).
USER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"
# Trees a package or its maintainer scripts could leave files in; the rest
# of /var is logs, caches and dpkg's and apt's own records.
WATCHED = ["/usr", "/etc", "/opt", "/srv", "/var/games", "/var/lib", "/var/opt"]
UNWATCHED = ["/var/lib/dpkg/status", "/var/lib/dpkg/status-old", "/var/lib/dpkg/available",
             "/var/lib/dpkg/triggers", "/var/lib/dpkg/updates", "/var/lib/apt",
             "/var/lib/systemd/deb-systemd-helper-enabled"]


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def skip(message, strict):
    if strict:
        fail(message + " (strict mode: required)")
    print("SKIPPED: " + message)
    sys.exit(SKIP)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def installed_version():
    query = run(["dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE])
    if query.returncode == 0 and query.stdout.startswith("install ok installed"):
        return query.stdout.split()[-1]
    return None


def file_list():
    """Every path under the watched trees, directories included."""
    paths = set()
    for top in WATCHED:
        for root, dirs, files in os.walk(top):
            if any(root == u or root.startswith(u + "/") for u in UNWATCHED):
                dirs[:] = []
                continue
            for name in dirs + files:
                path = os.path.join(root, name)
                if path not in UNWATCHED:
                    paths.add(path)
    return paths


def version_record(source):
    with open(os.path.join(source, "resources", "version.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("FileVersion="):
                return line.strip().split("=", 1)[1]
    fail("no FileVersion in resources/version.txt")


def check_contents(deb, version):
    field = lambda name: run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    if field("Version") != version:
        fail("package version %r, the version record says %r" % (field("Version"), version))
    listing = run(["dpkg-deb", "-c", deb]).stdout
    paths = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
    for path in ["/usr/games/kirpal", "/usr/share/applications/kirpal.desktop",
                 "/usr/share/icons/hicolor/32x32/apps/kirpal.png",
                 "/usr/share/icons/hicolor/scalable/apps/kirpal.svg",
                 "/usr/share/metainfo/io.github.zumbra.kirpal.metainfo.xml",
                 "/usr/share/man/man6/kirpal.6.gz", "/usr/share/doc/kirpal/copyright"]:
        if path not in paths:
            fail("not in the package: " + path)
    depends = field("Depends")
    print("Depends: " + depends)
    return depends


def owner_of(path):
    """The package that holds a file, under whichever of its names dpkg
    recorded it: with /usr merged, /lib and /usr/lib are one directory."""
    for name in (path, os.path.realpath(path)):
        for candidate in (name, re.sub(r"^/usr/lib/", "/lib/", name),
                          re.sub(r"^/lib/", "/usr/lib/", name)):
            query = run(["dpkg", "-S", candidate])
            if query.returncode == 0:
                return query.stdout.split(":")[0]
    fail("no package holds " + path)


# What SDL loads itself on a Wayland desktop, which no link names: libdecor
# and the plugin that draws the title bar.
LOADED_AT_RUN_TIME = {"libdecor-0-0", "libdecor-0-plugin-1-cairo"}


def check_depends(depends):
    """Each library the installed game links comes from a package that
    Depends names, and Depends names nothing else but what SDL loads at run
    time."""
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]",
                        run(["readelf", "-d", "/usr/games/kirpal"]).stdout)
    if not needed:
        fail("readelf found no libraries in /usr/games/kirpal")
    # Where the loader finds them (ldd lists their own libraries too).
    listed = run(["ldd", "/usr/games/kirpal"]).stdout
    loaded = dict(re.findall(r"^\s*(\S+) => (/\S+)", listed, re.M))
    # The dynamic loader itself is listed by its path alone.
    for path in re.findall(r"^\s*(/\S+) \(0x", listed, re.M):
        loaded.setdefault(os.path.basename(path), path)
    owners = set()
    for library in needed:
        if library not in loaded:
            fail("the loader does not find " + library)
        owners.add(owner_of(loaded[library]))
    named = {re.split(r"[\s(]", d.strip())[0] for d in depends.split(",")}
    named = {n.split(":")[0] for n in named}
    if owners | LOADED_AT_RUN_TIME != named:
        fail("Depends names %s, the game links libraries of %s and SDL loads %s"
             % (sorted(named), sorted(owners), sorted(LOADED_AT_RUN_TIME)))


def desktop_command():
    """The installed game as a session would start it from its entry."""
    entry = "/usr/share/applications/kirpal.desktop"
    if shutil.which("desktop-file-validate"):
        out = run(["desktop-file-validate", entry])
        if out.returncode != 0 or out.stdout.strip() or out.stderr.strip():
            fail("desktop-file-validate: " + out.stdout + out.stderr)
    with open(entry, encoding="utf-8") as f:
        keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    icons = [p for p in run(["dpkg", "-L", PACKAGE]).stdout.split()
             if re.fullmatch(r"/usr/share/icons/hicolor/[^/]+/apps/%s\.(png|svg)"
                             % re.escape(keys.get("Icon", "")), p)]
    if not icons:
        fail("no icon of the package for Icon=%s" % keys.get("Icon"))
    command = shutil.which(keys["Exec"].split()[0], path=USER_PATH)
    if command != "/usr/games/kirpal":
        fail("Exec=%s starts %s, not the installed game" % (keys["Exec"], command))
    return command


def play(command):
    from Xlib import display
    from xharness import Screen, start_xvfb, stop

    server, name = start_xvfb(range(230, 240))
    game = None
    try:
        game = subprocess.Popen([command], env=dict(os.environ, DISPLAY=name, PATH=USER_PATH))
        d = display.Display(name)
        screen = Screen(d)
        window = screen.window()
        screen.close(window)
        try:
            code = game.wait(timeout=10)
        except subprocess.TimeoutExpired:
            fail("the installed game did not end after its window was closed")
        game = None
        if code != 0:
            fail("the installed game exited with %d after its window was closed" % code)
        d.close()
    finally:
        if game is not None:
            game.kill()
            game.wait()
        stop(server)


def main():
    source, out = sys.argv[1], sys.argv[2]
    strict = "--strict" in sys.argv[3:]
    if os.geteuid() != 0:
        skip("installing a package with dpkg needs root", strict)
    for tool in ["dpkg-buildpackage", "dh", "lintian", "Xvfb", "readelf"]:
        if not shutil.which(tool):
            skip(tool + " is not installed (scripts/deps.sh test installs it)", strict)
    try:
        import Xlib  # noqa: F401
    except ImportError:
        skip("python3-xlib is not installed (scripts/deps.sh test installs it)", strict)
    if installed_version() is not None:
        skip("kirpal is installed on this system, and this test would purge it", strict)

    version = version_record(source)
    started = time.monotonic()
    build = subprocess.run([os.path.join(source, "scripts", "package.sh"), out])
    if build.returncode != 0:
        fail("scripts/package.sh exited with %d" % build.returncode)
    print("package built in %.0f s" % (time.monotonic() - started))
    deb = os.path.join(out, "%s_%s_%s.deb" % (
        PACKAGE, version, run(["dpkg", "--print-architecture"]).stdout.strip()))
    if not os.path.exists(deb):
        fail("no " + deb)
    print("package: %s, %d bytes" % (deb, os.path.getsize(deb)))
    depends = check_contents(deb, version)

    lint = run(["lintian", "--display-info", "--pedantic", "--show-overrides", deb])
    print("lintian:\n" + lint.stdout + lint.stderr)
    findings = [l for l in lint.stdout.splitlines() if re.match(r"[EW]: ", l)]
    if findings or lint.returncode != 0:
        fail("lintian reports errors or warnings (exit %d)" % lint.returncode)

    before = file_list()
    try:
        install = run(["dpkg", "-i", deb])
        if install.returncode != 0:
            fail("dpkg -i: " + install.stdout + install.stderr)
        if installed_version() != version:
            fail("dpkg reports version %r installed" % installed_version())
        check_depends(depends)
        print("installed; Depends matches the libraries /usr/games/kirpal links")
        play(desktop_command())
        print("started from its desktop entry, window shown, closed with exit code 0")
    finally:
        purge = run(["dpkg", "--purge", PACKAGE])
        if purge.returncode != 0:
            fail("dpkg --purge: " + purge.stdout + purge.stderr)
    known = run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", PACKAGE])
    if known.returncode == 0 and known.stdout.strip() not in ("", "un", "pn"):
        fail("dpkg still knows the package after purging it: " + known.stdout)
    after = file_list()
    left, lost = sorted(after - before), sorted(before - after)
    if left:
        fail("left behind after purging: " + ", ".join(left[:20]))
    if lost:
        fail("gone after installing and purging: " + ", ".join(lost[:20]))
    print("purged; the %d paths under %s are as before" % (len(after), " ".join(WATCHED)))
    print("package test passed in %.0f s" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
