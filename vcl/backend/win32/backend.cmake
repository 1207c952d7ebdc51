# The Win32 backend: real windows on Windows. Its library, the Windows
# program on it (kirpal.exe) and what reads that program back, its contract
# and the tests of the program under Wine.
option(KIRPAL_BACKEND_WIN32 "Build the Win32 backend and the game on it" ${WIN32})
if(NOT KIRPAL_BACKEND_WIN32)
  return()
endif()

file(GLOB VCL_WIN32_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vcl_win32 STATIC ${VCL_WIN32_SOURCES})
# winmm.dll is loaded on demand (Win32Loop.cpp), never imported.
target_link_libraries(vcl_win32 PUBLIC vcl PRIVATE user32 gdi32)

# The Windows program draws only its form's texts (the system draws its
# boxes), so it carries only their sizes: a sixteenth of the whole atlas.
kirpal_program_resources(EMS 11,13)
kirpal_windows_resources(kirpal_program_resources ICON resources/mainicon.ico
                         VERSION resources/version.txt MANIFEST resources/kirpal.manifest)

if(NOT TARGET kirpal AND TARGET kirpal_game)
  # A program of the Windows subsystem, self-contained (static runtime),
  # without its symbols.
  add_executable(kirpal WIN32 app/Project1.cpp $<TARGET_OBJECTS:kirpal_program_resources>)
  target_link_libraries(kirpal PRIVATE kirpal_game vcl_win32)
  target_link_options(kirpal PRIVATE -s LINKER:--gc-sections)
endif()
# The timer's ticks on the real backend, for bench/ticks.sh only.
add_executable(tick_driver EXCLUDE_FROM_ALL bench/tick_driver.cpp)
target_link_libraries(tick_driver PRIVATE vcl_win32)
# The floor of bench/windows.sh: a bare window, built and linked as kirpal is,
# with the game's manifest.
set(bare_rc ${CMAKE_CURRENT_BINARY_DIR}/bare_win32.rc)
file(GENERATE OUTPUT ${bare_rc} CONTENT "#include <windows.h>
CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${PROJECT_SOURCE_DIR}/resources/kirpal.manifest\"
")
add_executable(bare_win32 WIN32 EXCLUDE_FROM_ALL bench/bare_win32.cpp vcl/StartupTrace.cpp
               ${bare_rc})
target_include_directories(bare_win32 PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(bare_win32 PRIVATE user32 gdi32)
target_link_options(bare_win32 PRIVATE -s LINKER:--gc-sections)

if(NOT KIRPAL_TESTS)
  return()
endif()

# Its contract: under Wine its windows are an X server's, which
# scripts/windows.sh --test starts for the run.
kirpal_suite(win32_contract_test ${CMAKE_CURRENT_LIST_DIR}/tests/Win32ContractTest.cpp
             tests/contract/BackendContract.cpp)
target_link_libraries(win32_contract_test PRIVATE vcl_win32 user32 gdi32)
# Gamepads on the backend, driving the real game: pads of the test's own in
# place of XInput's, on a virtual clock, its windows on that X server too.
kirpal_suite(win32_pad_test ${CMAKE_CURRENT_LIST_DIR}/tests/Win32PadTest.cpp)
target_link_libraries(win32_pad_test PRIVATE vcl_win32 user32)
# Both give their windows the keyboard and count on keeping it: one at a time
# on the one display.
set_tests_properties(win32_contract_test win32_pad_test PROPERTIES RESOURCE_LOCK win32_display)

# What Windows reads from the program: its imports, subsystem, version record,
# form and icon resources and its size, read back with binutils.
if(TARGET kirpal)
  find_program(KIRPAL_OBJDUMP NAMES ${CMAKE_OBJDUMP} x86_64-w64-mingw32-objdump REQUIRED)
  add_test(NAME pe.check COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/pe_check.py
                                 $<TARGET_FILE:kirpal> ${KIRPAL_OBJDUMP} ${CMAKE_RC_COMPILER})
endif()

# The Windows program under Wine, on an X server of its own with openbox:
# its window against the Linux program's, its play, the system's boxes and
# the window manager's closes. The Linux program is the build of scripts/test.sh.
# Beside it, the program at higher DPIs and its system keys.
if(TARGET kirpal AND CMAKE_CROSSCOMPILING_EMULATOR)
  # A console program: it prints the message boxes the system shows.
  add_executable(wine_boxes ${CMAKE_CURRENT_LIST_DIR}/tests/wine_boxes.cpp)
  set(KIRPAL_LINUX_PROGRAM ${PROJECT_SOURCE_DIR}/build/kirpal
      CACHE FILEPATH "The Linux build's kirpal, whose window the Windows program's must equal")
  find_program(XVFB Xvfb NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH NO_CMAKE_SYSTEM_PATH)
  find_program(OPENBOX openbox NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH NO_CMAKE_SYSTEM_PATH)
  if(XVFB AND OPENBOX)
    set(strict "")
    if(KIRPAL_STRICT)
      set(strict --strict)
    endif()
    # A Wine prefix of its own: Wine's desktop process keeps to the X
    # display it started on, and the other window tests have theirs.
    add_test(NAME wine.e2e
             COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/wine_test.py ${strict}
                     $<TARGET_FILE:kirpal> $<TARGET_FILE:wine_boxes> ${KIRPAL_LINUX_PROGRAM}
                     /usr/bin/env WINEPREFIX=${PROJECT_BINARY_DIR}/wine-e2e WINEARCH=win64
                     "WINEDLLOVERRIDES=mscoree,mshtml=" WINEDEBUG=-all ${KIRPAL_WINE})
    # Without the Linux program the comparison is skipped, and so is the test.
    set_tests_properties(wine.e2e PROPERTIES TIMEOUT 600 COST 1000 SKIP_RETURN_CODE 77)
    # At 150, 200 and 400 % display scaling, in a prefix of its own: the DPI
    # is a setting of the prefix.
    add_test(NAME wine.scale
             COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/wine_scale_test.py
                     $<TARGET_FILE:kirpal> /usr/bin/env WINEPREFIX=${PROJECT_BINARY_DIR}/wine-scale
                     WINEARCH=win64 "WINEDLLOVERRIDES=mscoree,mshtml=" WINEDEBUG=-all ${KIRPAL_WINE})
    set_tests_properties(wine.scale PROPERTIES TIMEOUT 300 COST 500)
    # Alt+F4 and Alt+Space with no window manager to take them first, on a
    # display and so in a prefix of its own.
    add_test(NAME wine.system_keys
             COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/wine_system_keys_test.py
                     $<TARGET_FILE:kirpal>
                     /usr/bin/env WINEPREFIX=${PROJECT_BINARY_DIR}/wine-system-keys WINEARCH=win64
                     "WINEDLLOVERRIDES=mscoree,mshtml=" WINEDEBUG=-all ${KIRPAL_WINE})
    set_tests_properties(wine.system_keys PROPERTIES TIMEOUT 300 COST 500)
  elseif(KIRPAL_STRICT)
    message(FATAL_ERROR "Xvfb and openbox are needed by the test of kirpal.exe under Wine")
  endif()
endif()

