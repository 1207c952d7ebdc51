#!/usr/bin/env python3
"""What Windows and Explorer read from kirpal.exe, read back with binutils:
the DLLs it imports (only the system's own, that every Windows 10 and 11
has: the C++ runtime is linked in; and none of those it loads only when
needed), the GUI subsystem, the version record
(Russian in code page 1251, 1.0.0.0, the product's name), the form as RCDATA
TFORM1, the icon group MAINICON (one 32 x 32 image, Russian), and its size.

    pe_check.py KIRPAL_EXE OBJDUMP WINDRES
"""

import os
import re
import subprocess
import sys

# System DLLs of every Windows 10 and 11 (the kernel's, the window system's,
# the system's C runtime); a DLL of a compiler's runtime (libstdc++-6,
# libgcc_s, libwinpthread-1) would not start on a clean system.
SYSTEM_DLLS = {"advapi32.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll",
               "ole32.dll", "shell32.dll", "shcore.dll", "user32.dll", "uxtheme.dll"}
# System DLLs the program loads at run time, only where it needs them: an
# import would load them, and what they import, at every start.
ON_DEMAND_DLLS = {"winmm.dll": "the timer's fallback", "xinput1_4.dll": "the gamepads",
                  "xinput9_1_0.dll": "the gamepads"}
MAX_SIZE = 1536 * 1024
LANG_RUSSIAN = "LANGUAGE 25, 1"


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def resources(rc):
    """(name, type, language) of each resource in windres's listing."""
    found, language = [], None
    for line in rc.splitlines():
        if line.startswith("LANGUAGE "):
            language = line.strip()
            continue
        m = re.match(r'^("[^"]+"|\d+) (\w+)', line)
        if m and not line.startswith(("BEGIN", "END")):
            found.append((m.group(1).strip('"'), m.group(2), language))
    return found


def unescape(value):
    """A string of windres's listing: "text" or L"\\x041a...\"."""
    if value.startswith("L"):
        return re.sub(r"\\x([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), value[2:-1])
    return value[1:-1]


def check(exe, objdump, windres):
    errors = []
    headers = run(objdump, "-p", exe)
    dlls = re.findall(r"DLL Name: (\S+)", headers)
    for dll in dlls:
        if dll.lower() in ON_DEMAND_DLLS:
            errors.append("imports %s, which %s loads only when needed"
                          % (dll, ON_DEMAND_DLLS[dll.lower()]))
    foreign = [d for d in dlls if d.lower() not in SYSTEM_DLLS | ON_DEMAND_DLLS.keys()]
    if not dlls or foreign:
        errors.append("imports %s: not the system's own" % (foreign or "nothing"))
    subsystem = re.search(r"^Subsystem\s+([0-9a-f]+)", headers, re.M)
    if not subsystem or int(subsystem.group(1), 16) != 2:
        errors.append("subsystem %s, not 2 (GUI)" % (subsystem and subsystem.group(1)))

    rc = run(windres, "-i", exe, "-O", "rc")
    listed = resources(rc)
    if not any(n == "TFORM1" and t == "RCDATA" for n, t, _ in listed):
        errors.append("no RCDATA TFORM1")
    icons = [lang for n, t, lang in listed if n == "MAINICON" and t == "14"]
    if icons != [LANG_RUSSIAN]:
        errors.append("icon group MAINICON in languages %s, not one Russian" % icons)
    group = re.search(r'"MAINICON" 14 /\* RT_GROUP_ICON \*/\nBEGIN\n(.*?)\nEND', rc, re.S)
    images = re.findall(r'^\s*"([^"]*)", \d+, (\d+),', group.group(1), re.M) if group else []
    if images != [("\\040\\040\\000\\000", "32")]:
        errors.append("MAINICON holds %s, not one 32 x 32 image of 32 bits" % images)

    version = re.search(r"^\d+ VERSIONINFO\n(.*?)^END", rc, re.S | re.M)
    text = version.group(1) if version else ""
    for want in ("FILEVERSION 1, 0, 0, 0", "FILEOS 0x4", "FILETYPE 0x1", 'BLOCK "041904E3"',
                 'VALUE "Translation", 0x419, 1251'):
        if want not in text:
            errors.append("the version record lacks %s" % want)
    blocks = re.findall(r'BLOCK "([0-9A-Fa-f]{8})"', text)
    if blocks != ["041904E3"]:
        errors.append("string tables %s, not one 041904E3" % blocks)
    values = {k: unescape(v) for k, v in re.findall(r'VALUE "(\w+)", (L?"[^"]*")', text)}
    for key, want in (("FileVersion", "1.0.0.0"), ("ProductName", "Кирпал")):
        if values.get(key) != want:
            errors.append("%s %r, not %r" % (key, values.get(key), want))

    size = os.path.getsize(exe)
    if size > MAX_SIZE:
        errors.append("%d bytes, more than 1.5 MB" % size)
    return errors, dlls, size


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    errors, dlls, size = check(*sys.argv[1:])
    for error in errors:
        print("FAIL: " + error)
    if errors:
        sys.exit(1)
    print("kirpal.exe: %d bytes, imports %s, GUI, version and resources as designed"
          % (size, " ".join(dlls)))


if __name__ == "__main__":
    main()
