# What of the web backend's window system the seam check looks for
# (tests/seam_check.sh): emscripten's headers, in this folder and the
# benches' bare page alone.
headers='emscripten[./]'
elsewhere='bench/bare_page\.cpp'
libraries=''
