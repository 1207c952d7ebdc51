# What a build for Windows adds (cmake/mingw-w64.cmake cross-compiles one).
enable_language(RC)
include(${CMAKE_CURRENT_LIST_DIR}/WindowsResources.cmake)

# Self-contained programs: the C++ runtime, libgcc and winpthread linked in,
# so that an executable imports only the system's own DLLs.
add_link_options(-static)
# No link time in the header: the same sources give the same executable, and
# the release's zip of it can be checked byte for byte.
add_link_options(-Wl,--no-insert-timestamp)

# Built on another system, the programs of the tests run under Wine, in a
# prefix of this build's own. Debian's wine runs the 64-bit loader when no
# 32-bit one is installed. Mono and Gecko are declined, so that Wine never
# offers to download them; its diagnostics stay off.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(KIRPAL_WINE wine)
  if(KIRPAL_WINE)
    set(KIRPAL_WINEPREFIX ${PROJECT_BINARY_DIR}/wine CACHE PATH "The Wine prefix of the tests")
    set(CMAKE_CROSSCOMPILING_EMULATOR
        /usr/bin/env WINEPREFIX=${KIRPAL_WINEPREFIX} WINEARCH=win64 "WINEDLLOVERRIDES=mscoree,mshtml="
        WINEDEBUG=-all ${KIRPAL_WINE})
  endif()
endif()
