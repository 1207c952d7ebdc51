#!/usr/bin/env python3
"""The Windows release from end to end, under Wine in a prefix of its own,
made fresh as a new Windows would be: the zip holds kirpal.exe and the text,
and the same inputs give it again byte for byte; the installer installs
silently, per user, into a folder of an ASCII name, with its shortcut and
uninstall entry under the Russian name players see; the installed game
shows its window and closes with exit code 0; a second install leaves one
entry; the silent uninstall takes away all it put down and nothing else.
An install in the folder of earlier builds, "Кирпал", is replaced where it
is by the next install, and uninstalled as well.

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
NAME = "Кирпал"  # of the shortcut and the uninstall entry
FOLDER = "Kirpal"  # of the install folder, ASCII for any tool that meets its path
EARLIER_FOLDER = "Кирпал"  # where earlier builds installed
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


def rule(name):
    """A number of the rules, as app/Unit1.h names it."""
    with open(os.path.join(ROOT, "app", "Unit1.h"), encoding="utf-8") as f:
        found = re.search(r"\b%s = (\d+);" % name, f.read())
    if found is None:
        fail("app/Unit1.h has no " + name)
    return int(found.group(1))


def check_level_cycle(text):
    """The text tells, in one sentence, that at the top level the piece that
    would raise the level brings level 1 back, with the rules' numbers."""
    top, pieces = rule("kTopLevel"), rule("kPiecesPerLevel")
    told = ["на %d-м уровне" % top, "%d-я фигура" % pieces, "на 1-й"]
    sentences = " ".join(text.split()).split(". ")
    if not any(all(part in sentence for part in told) for sentence in sentences):
        fail("the zip's text does not tell, in one sentence, %s" % " ... ".join(told))


def check_zip(build, version):
    archive = os.path.join(build, "kirpal-%s-windows-x64.zip" % version)
    with zipfile.ZipFile(archive) as z:
        if sorted(z.namelist()) != ["README.txt", "kirpal.exe"]:
            fail("the zip holds %s" % z.namelist())
        with open(os.path.join(build, "kirpal.exe"), "rb") as f:
            if z.read("kirpal.exe") != f.read():
                fail("the zip's kirpal.exe is not the build's")
        text = z.read("README.txt").decode("utf-8-sig")
        if "Alt+F4" not in text:
            fail("the zip's text does not name the keys")
        check_level_cycle(text)
    # Again from a copy of the program with other times, in two time zones
    # 20 hours apart, so that at least one is not the first build's,
    # whatever it was: the same bytes. POSIX rules for UTC+10 and UTC-10
    # need no zone files.
    for zone in ("VLAT-10", "HST10"):
        with tempfile.TemporaryDirectory() as again:
            exe = os.path.join(again, "kirpal.exe")
            shutil.copy(os.path.join(build, "kirpal.exe"), exe)
            os.utime(exe, (1e9, 1e9))
            subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "windows_release.py"),
                            again, "--zip-only"], check=True, stdout=subprocess.DEVNULL,
                           env=dict(os.environ, TZ=zone))
            if subprocess.run(["cmp", archive,
                               os.path.join(again, os.path.basename(archive))]).returncode:
                fail("the zip built again with TZ=%s differs" % zone)


def check_entry(wine, version, publisher, folder_name=FOLDER):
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
    if folder.lower() != (appdata + "\\Programs\\" + folder_name).lower():
        fail("installed in %s, not in %s of the user's programs (%s)"
             % (folder, folder_name, appdata))
    exe = wine.unix(folder + "\\kirpal.exe")
    if values["DisplayIcon"] != folder + "\\kirpal.exe,0":
        fail("DisplayIcon is " + values["DisplayIcon"])
    if values["EstimatedSize"] < os.path.getsize(exe) // 1024:
        fail("EstimatedSize %d KB is less than the program" % values["EstimatedSize"])
    if not values["QuietUninstallString"].endswith(" /S"):
        fail("QuietUninstallString is not silent: " + values["QuietUninstallString"])
    return values


def check_shortcut(wine, folder):
    """The Start menu's one shortcut, named as players see the game, leads
    to kirpal.exe in folder (the Windows path)."""
    shell = wine.keys(r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders")
    programs = wine.unix(next(iter(shell.values()), {}).get("Programs", "?"))
    links = sorted(n for n in os.listdir(programs) if n.lower().endswith(".lnk"))
    if links != [NAME + ".lnk"]:
        fail("the Start menu's shortcuts are %s, not %s" % (links, [NAME + ".lnk"]))
    with open(os.path.join(programs, links[0]), "rb") as f:
        link = f.read()
    # The target's last part and the working folder, in UTF-16.
    if "kirpal.exe".encode("utf-16-le") not in link or folder.encode("utf-16-le") not in link:
        fail("the shortcut does not lead to kirpal.exe in " + folder)


def make_earlier(wine, values):
    """Turns the install (its entry's values) into one of an earlier build:
    the same files and entry, in the folder EARLIER_FOLDER beside it, with
    an older program. Returns the entry's values as they are then."""
    folder = values["InstallLocation"]
    earlier = folder.rsplit("\\", 1)[0] + "\\" + EARLIER_FOLDER
    os.rename(wine.unix(folder), wine.unix(earlier))
    with open(wine.unix(earlier + "\\kirpal.exe"), "wb") as f:
        f.write(b"MZ an earlier build")
    moved = {name: value.replace(folder, earlier) if isinstance(value, str) else value
             for name, value in values.items()}
    lines = ["Windows Registry Editor Version 5.00", "",
             "[HKEY_CURRENT_USER\\%s\\Kirpal]" % UNINSTALL]
    for name, value in moved.items():
        if value != values[name]:
            lines.append('"%s"="%s"' % (name, value.replace("\\", "\\\\").replace('"', '\\"')))
    # UTF-16, so that the Cyrillic survives any locale.
    with open(os.path.join(wine.drive_c, "earlier.reg"), "w", encoding="utf-16") as f:
        f.write("\r\n".join(lines) + "\r\n")
    wine.run("reg", "import", "C:\\earlier.reg", settle=False)
    os.remove(os.path.join(wine.drive_c, "earlier.reg"))
    return moved


def uninstall(wine, values, files, registry):
    """The silent uninstall, with a file of the player's in the folder: the
    entry goes, the player's file stays, and nothing else of the install."""
    folder = wine.unix(values["InstallLocation"])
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
        check_shortcut(wine, values["InstallLocation"])
        play(wine, os.path.join(wine.unix(values["InstallLocation"]), "kirpal.exe"))

        wine.run(setup, "/S")
        check_entry(wine, version, publisher)
        uninstall(wine, values, files, registry)

        # Over an earlier build's install: one install, where that was.
        wine.run(setup, "/S")
        values = check_entry(wine, version, publisher)
        ascii_folder = wine.unix(values["InstallLocation"])
        earlier = make_earlier(wine, values)
        wine.run(setup, "/S")
        if os.path.exists(ascii_folder):
            fail("a second install in %s beside the earlier one in %s"
                 % (ascii_folder, earlier["InstallLocation"]))
        with open(os.path.join(build, "kirpal.exe"), "rb") as new, \
                open(wine.unix(earlier["InstallLocation"] + "\\kirpal.exe"), "rb") as installed:
            if installed.read() != new.read():
                fail("the earlier build's kirpal.exe was not replaced")
        values = check_entry(wine, version, publisher, EARLIER_FOLDER)
        changed = {n: (earlier.get(n), values.get(n)) for n in set(earlier) | set(values)
                   if earlier.get(n) != values.get(n)}
        if changed:
            fail("the entry's values changed (from, to): %s" % changed)
        check_shortcut(wine, values["InstallLocation"])
        uninstall(wine, values, files, registry)
    finally:
        subprocess.run(["wineserver", "-k"], env=wine.env)
    shutil.rmtree(wine.prefix)
    print("PASS: the zip, and install, play, reinstall and uninstall under Wine, also over "
          "an earlier build's install")


if __name__ == "__main__":
    main()
