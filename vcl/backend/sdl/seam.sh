# What of the SDL backend's window system the seam check looks for
# (tests/seam_check.sh): its headers as an include names them, the files
# outside this folder that may include them, and the libraries that only
# the program on it may load.
headers='(SDL2?/|SDL[_.]|X11/|wayland-)'
elsewhere='bench/bare_window\.cpp'
libraries='libSDL2 libX11 libwayland-client'
