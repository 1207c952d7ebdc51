#!/usr/bin/env python3
"""The Windows release from end to end, under Wine in a prefix of its own,
made fresh as a new Windows would be: the zip holds kirpal.exe and the text,
and the same inputs give it again byte for byte; the installer installs
silently, per user, with its shortcut and uninstall entry; the installed
game shows its window and closes with exit code 0; a second install leaves
one entry; the silent uninstall takes away all it put down and nothing else.

    windows_release_test.py BUILD_DIR

BUILD_DIR is scripts/windows.sh's build-windows/, with kirpal.exe and the
release beside it (scripts/windows_release.py). Its prefix is
BUILD_DIR/release-test/wine, removed once the test passes."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "scripts"))

from Xlib import display  # noqa: E402
from xharness import CAPTION, Screen, fail, start_wm, start_xvfb, stop, wait_for  # noqa: E402
import windows_release  # noqa: E402

NUMBERS = range(440, 460)  # display numbers of this test
NAME = "Кирпал"
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"
ENTRY_VALUES = ["DisplayName", "DisplayVersion", "Publisher", "DisplayIcon", "EstimatedSize",
                "UninstallString", "QuietUninstallString"]
# The player's own file in the game's folder: the uninstaller must leave it.
PLAYERS = "мои заметки.txt"


class Wine:
    """A prefix of its own. The menu builder is off: it would copy the
    shortcuts into this machine's own menus, outside the prefix."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.drive_c = os.path.join(prefix, "drive_c")
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")

    def run(self, *args, check=True, settle=True):
        """Runs a program and, when settling, waits for every process it
        started in the prefix to end with the server: an uninstaller hands
        over to a copy of itself and returns at once."""
        result = subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=300)
        if settle:
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=300)
        if check and result.returncode != 0:
            fail("wine %s: exit code %d\n%s" % (" ".join(args), result.returncode,
                                                result.stderr.decode(errors="replace")))
        return result.returncode

    def unix(self, path):
        """C:\\a\\b as a path of this machine."""
        if not re.match(r"^[Cc]:\\", path):
            fail("not a path on drive C: " + path)
        return os.path.join(self.drive_c, *path[3:].split("\\"))

    def keys(self, root):
        """Every key under root: {key: {value name: value}}, from reg export
        (UTF-16, so that the Cyrillic survives any locale)."""
        out = os.path.join(self.drive_c, "export.reg")
        if self.run("reg", "export", root, "C:\\export.reg", "/y", check=False,
                    settle=False) != 0:
            return {}
        with open(out, encoding="utf-16") as f:
            text = f.read()
        os.remove(out)
        keys, current = {}, None
        for line in text.splitlines():
            if line.startswith("[") and line.endswith("]"):
                current = keys.setdefault(line[1:-1], {})
            elif current is not None and line.startswith('"'):
                name, _, value = line.partition("=")
                if value.startswith('"'):
                    value = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
                elif value.startswith("dword:"):
                    value = int(value[6:], 16)
                current[name[1:-1]] = value
        return keys

    def tree(self):
        found = set()
        for top, dirs, files in os.walk(self.drive_c):
            for name in dirs + files:
                found.add(os.path.relpath(os.path.join(top, name), self.drive_c))
        return found


def entries(wine):
    """The uninstall entries of the game, for this user and for all."""
    found = []
    for root in ("HKCU", "HKLM"):
        for key, values in wine.keys(root + "\\" + UNINSTALL).items():
            if values.get("DisplayName") == NAME:
                found.append((key, values))
    return found


def check_zip(build, version):
    archive = os.path.join(build, "kirpal-%s-windows-x64.zip" % version)
    with zipfile.ZipFile(archive) as z:
        if sorted(z.namelist()) != ["README.txt", "kirpal.exe"]:
            fail("the zip holds %s" % z.namelist())
        with open(os.path.join(build, "kirpal.exe"), "rb") as f:
            if z.read("kirpal.exe") != f.read():
                fail("the zip's kirpal.exe is not the build's")
        if "Alt+F4" not in z.read("README.txt").decode("utf-8-sig"):
            fail("the zip's text does not name the keys")
    # Again from a copy of the program with other times: the same bytes.
    with tempfile.TemporaryDirectory() as again:
        exe = os.path.join(again, "kirpal.exe")
        shutil.copy(os.path.join(build, "kirpal.exe"), exe)
        os.utime(exe, (1e9, 1e9))
        subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "windows_release.py"),
                        again, "--zip-only"], check=True, stdout=subprocess.DEVNULL)
        if subprocess.run(["cmp", archive, os.path.join(again, os.path.basename(archive))]).returncode:
            fail("a second build of the zip differs")


def check_entry(wine, version, publisher):
    found = entries(wine)
    if len(found) != 1:
        fail("%d uninstall entries: %s" % (len(found), [k for k, _ in found]))
    key, values = found[0]
    if not key.startswith("HKEY_CURRENT_USER\\"):
        fail("the entry is not the current user's: " + key)
    missing = [v for v in ENTRY_VALUES if v not in values]
    if missing:
        fail("the entry lacks %s" % missing)
    if (values["DisplayVersion"], values["Publisher"]) != (version, publisher):
        fail("the entry says version %r, publisher %r" % (values["DisplayVersion"], values["Publisher"]))
    folder = values["InstallLocation"]
    local = wine.keys(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders")
    appdata = next(iter(local.values()), {}).get("Local AppData", "?")
    if folder.lower() != (appdata + "\\Programs\\" + NAME).lower():
        fail("installed in %s, not in the user's programs (%s)" % (folder, appdata))
    exe = wine.unix(folder + "\\kirpal.exe")
    if values["DisplayIcon"] != folder + "\\kirpal.exe,0":
        fail("DisplayIcon is " + values["DisplayIcon"])
    if values["EstimatedSize"] < os.path.getsize(exe) // 1024:
        fail("EstimatedSize %d KB is less than the program" % values["EstimatedSize"])
    if not values["QuietUninstallString"].endswith(" /S"):
        fail("QuietUninstallString is not silent: " + values["QuietUninstallString"])
    return values


def shortcut(wine):
    folder = wine.keys(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders")
    programs = next(iter(folder.values()), {}).get("Programs", "?")
    return wine.unix(programs + "\\" + NAME + ".lnk")


def play(wine, exe):
    """Starts the installed game, waits for its window, closes it as a
    window manager does and expects exit code 0."""
    server, name = start_xvfb(NUMBERS)
    wm = start_wm("openbox", name)
    game = None
    try:
        game = subprocess.Popen(["wine", exe], env=dict(wine.env, DISPLAY=name),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        d = display.Display(name)
        screen = Screen(d)
        window = wait_for("the game's window", lambda: (screen.windows(CAPTION) or [None])[0], 60)
        screen.close(window)
        try:
            code = game.wait(timeout=30)
        except subprocess.TimeoutExpired:
            fail("the game did not end when its window was closed")
        if code != 0:
            fail("the game ended with exit code %d" % code)
        d.close()
    finally:
        if game is not None and game.poll() is None:
            game.kill()
        stop(wm)
        stop(server)


def main():
    build = os.path.abspath(sys.argv[1])
    version, publisher = windows_release.version_record()
    check_zip(build, version)

    wine = Wine(os.path.join(build, "release-test", "wine"))
    shutil.rmtree(wine.prefix, ignore_errors=True)
    os.makedirs(wine.prefix)
    try:
        wine.run("wineboot", "--init")
        files = wine.tree()
        registry = wine.keys("HKCU\\Software")
        setup = os.path.join(build, "kirpal-%s-setup.exe" % version)

        wine.run(setup, "/S")
        values = check_entry(wine, version, publisher)
        folder = wine.unix(values["InstallLocation"])
        link = shortcut(wine)
        if not os.path.isfile(link):
            fail("no shortcut " + link)
        with open(link, "rb") as f:
            if "kirpal.exe".encode("utf-16-le") not in f.read():
                fail("the shortcut does not lead to kirpal.exe")
        play(wine, os.path.join(folder, "kirpal.exe"))

        wine.run(setup, "/S")
        check_entry(wine, version, publisher)

        with open(os.path.join(folder, PLAYERS), "w") as f:
            f.write("рекорд: 2000\n")
        quiet = re.match(r'^"([^"]+)"(.*)$', values["QuietUninstallString"])
        wine.run(wine.unix(quiet.group(1)), *quiet.group(2).split())
        if entries(wine):
            fail("the uninstall entry is still there")
        if not os.path.isfile(os.path.join(folder, PLAYERS)):
            fail("the uninstaller took the player's own file")
        if sorted(os.listdir(folder)) != [PLAYERS]:
            fail("the uninstaller left %s" % sorted(os.listdir(folder)))
        shutil.rmtree(folder)
        # The uninstaller runs from a copy of itself in the temp folder, which
        # Windows removes at the next start; the user's programs folder is the
        # system's, for every per-user program.
        ours = {p for p in wine.tree() ^ files
                if not re.match(r"users/[^/]+/(Temp|AppData/Local/Programs$)", p)}
        if ours:
            fail("the uninstall changed these under drive_c: %s" % sorted(ours))
        # The list of uninstall entries is the system's too, when it is empty.
        after = wine.keys("HKCU\\Software")
        changed = sorted(k for k in set(after) | set(registry) if after.get(k) != registry.get(k)
                         and not (k == "HKEY_CURRENT_USER\\" + UNINSTALL and after.get(k) == {}))
        if changed:
            fail("the uninstall changed these keys: %s" % changed)
    finally:
        subprocess.run(["wineserver", "-k"], env=wine.env)
    shutil.rmtree(wine.prefix)
    print("PASS: the zip, and install, play, reinstall and uninstall under Wine")


if __name__ == "__main__":
    main()
