#!/usr/bin/env python3
"""The Windows release beside kirpal.exe: a portable zip and an installer.

    windows_release.py BUILD_DIR [--out DIR] [--zip-only]

writes kirpal-<version>-windows-x64.zip (kirpal.exe and README.txt) and
kirpal-<version>-setup.exe (resources/windows/kirpal.nsi, through makensis)
into DIR (default BUILD_DIR). <version> is the FileVersion of the version
record, resources/version.txt, as everywhere else.

The zip is the same byte for byte for the same kirpal.exe and text: its
entries are sorted and dated with the last commit (SOURCE_DATE_EPOCH when
set), never with the files' own times."""

import argparse
import os
import subprocess
import sys
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES = os.path.join(ROOT, "resources")


def version_record():
    record = {}
    with open(os.path.join(RESOURCES, "version.txt"), encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\r\n").partition("=")
            if sep:
                record[key] = value.strip()
    version = record.get("FileVersion", "")
    parts = version.split(".")
    if len(parts) != 4 or not all(p.isdigit() for p in parts):
        sys.exit("windows_release.py: no FileVersion of four numbers in resources/version.txt")
    return version, record.get("CompanyName", "")


def release_time():
    """A zip's date: whole seconds of UTC, even ones (its format's step)."""
    when = os.environ.get("SOURCE_DATE_EPOCH")
    if when is None:
        try:
            when = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], check=True,
                                  capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            when = ""
    # The zip format starts in 1980.
    seconds = max(int(when or 0), 315532800)
    return time.gmtime(seconds)[:6]


def player_text(path):
    """The text for the player as Notepad reads it everywhere: UTF-8 with
    a byte order mark, lines ending in CR LF."""
    with open(os.path.join(RESOURCES, "windows", "readme.txt"), encoding="utf-8") as f:
        text = f.read()
    with open(path, "wb") as f:
        f.write(b"\xef\xbb\xbf" + text.replace("\n", "\r\n").encode("utf-8"))


def write_zip(path, entries, date_time):
    """entries: (name in the archive, file). Sorted, fixed dates, no extra
    fields, DOS attributes: nothing of the build machine gets in."""
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, source in sorted(entries):
            info = zipfile.ZipInfo(name, date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
            with open(source, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--out")
    parser.add_argument("--zip-only", action="store_true")
    args = parser.parse_args()
    out = args.out or args.build
    os.makedirs(out, exist_ok=True)
    version, publisher = version_record()

    exe = os.path.join(args.build, "kirpal.exe")
    readme = os.path.join(out, "README.txt")
    player_text(readme)
    archive = os.path.join(out, "kirpal-%s-windows-x64.zip" % version)
    write_zip(archive, [("kirpal.exe", exe), ("README.txt", readme)], release_time())
    print(archive)
    if args.zip_only:
        return

    setup = os.path.join(out, "kirpal-%s-setup.exe" % version)
    defines = {"VERSION": version, "PUBLISHER": publisher, "EXE": os.path.abspath(exe),
               "README": os.path.abspath(readme),
               "ICON": os.path.join(RESOURCES, "mainicon.ico"), "OUTFILE": os.path.abspath(setup)}
    command = ["makensis", "-V2", "-INPUTCHARSET", "UTF8"]
    command += ["-D%s=%s" % item for item in defines.items()]
    command.append(os.path.join(RESOURCES, "windows", "kirpal.nsi"))
    subprocess.run(command, check=True)
    print(setup)


if __name__ == "__main__":
    main()
