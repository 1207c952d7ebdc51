# What of the Win32 backend's window system the seam check looks for
# (tests/seam_check.sh): <windows.h> and its parts, which the Windows
# platform unit, the entry point (WinMain) and the benches' bare program
# also include.
headers='(windows|winuser|wingdi|winbase)\.h'
elsewhere='vcl/platform/Win32[A-Za-z0-9]*\.cpp|app/[A-Za-z0-9]*\.(cpp|h)|bench/bare_win32\.cpp'
libraries=''
