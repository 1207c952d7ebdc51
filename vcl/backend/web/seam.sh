# What of the web backend's window system the seam check looks for
# (tests/seam_check.sh): emscripten's headers, in this folder alone.
headers='emscripten[./]'
elsewhere=''
libraries=''
