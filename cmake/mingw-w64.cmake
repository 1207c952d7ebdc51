# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the compilers
# with POSIX threads, which std::thread and std::mutex need).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKIRPAL_WINDOWS_PREFIX=<dir> ...
# KIRPAL_WINDOWS_PREFIX is where the libraries built for Windows were
# installed (libjpeg, GoogleTest: scripts/windows.sh builds them there).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KIRPAL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KIRPAL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KIRPAL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KIRPAL_MINGW_TRIPLE}-windres)

# Libraries and headers come from the Windows side only, so that nothing of
# the build machine's own (its libjpeg, say) is linked in by mistake; programs
# run at build time are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${KIRPAL_MINGW_TRIPLE} ${KIRPAL_WINDOWS_PREFIX})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KIRPAL_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
