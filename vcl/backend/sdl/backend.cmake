# The SDL backend: real windows on a Linux desktop, X11 or Wayland. Its
# library, the Linux program on it and the program's tests, its own tests.

# On by default where SDL's desktops are.
if(UNIX AND NOT APPLE AND NOT EMSCRIPTEN)
  set(sdl_default ON)
else()
  set(sdl_default OFF)
endif()
option(KIRPAL_BACKEND_SDL "Build the SDL2 backend (Linux desktops) and the game on it" ${sdl_default})
if(NOT KIRPAL_BACKEND_SDL)
  return()
endif()

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The SDL backend asks a Wayland compositor what it offers before SDL does.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
find_package(X11 REQUIRED)

# SDL and X11 stay private to it (a static library still passes them on to
# the link).
file(GLOB VCL_SDL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vcl_sdl STATIC ${VCL_SDL_SOURCES})
target_link_libraries(vcl_sdl PUBLIC vcl PRIVATE PkgConfig::SDL2 X11::X11 PkgConfig::WAYLAND_CLIENT)

# The programs' share of the C++ runtime linked in, instead of the whole
# shared library mapped and relocated at each start: 0.8 MB less resident
# memory (bench/startup.sh). Unused sections and libraries go too.
set(sdl_program_link "")
if(NOT KIRPAL_SANITIZE AND NOT KIRPAL_FUZZ)
  set(sdl_program_link -static-libstdc++ -static-libgcc LINKER:--gc-sections LINKER:--as-needed)
endif()
if(NOT TARGET kirpal AND TARGET kirpal_game)
  add_executable(kirpal app/Project1.cpp $<TARGET_OBJECTS:kirpal_resources>)
  target_link_libraries(kirpal PRIVATE kirpal_game vcl_sdl)
  target_link_options(kirpal PRIVATE ${sdl_program_link})
  set(KIRPAL_LINUX_PROGRAM_TESTS ON)
endif()

if(KIRPAL_BENCH)
  # It tells its stages through the game's own trace.
  add_executable(bare_window bench/bare_window.cpp vcl/StartupTrace.cpp)
  target_include_directories(bare_window PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(bare_window PRIVATE PkgConfig::SDL2)
  # Linked as the game is, for a floor that pays what the game pays.
  target_link_options(bare_window PRIVATE ${sdl_program_link})
  # The game's side of bench/perf.sh; they reach the game's state through
  # the tests' access helper. The counts need valgrind's client requests.
  find_path(CALLGRIND_INCLUDE valgrind/callgrind.h)
  if(TARGET kirpal_test_support)
    set(drivers perf_driver)
    if(CALLGRIND_INCLUDE)
      list(APPEND drivers costs_driver)
    endif()
    foreach(driver ${drivers})
      add_executable(${driver} bench/${driver}.cpp $<TARGET_OBJECTS:kirpal_resources>)
      target_link_libraries(${driver} PRIVATE kirpal_test_support)
    endforeach()
    target_link_libraries(perf_driver PRIVATE vcl_sdl)
    if(CALLGRIND_INCLUDE)
      target_include_directories(costs_driver PRIVATE ${CALLGRIND_INCLUDE})
    endif()
  endif()
endif()
# The timer's ticks on the real backend, for bench/ticks.sh only.
add_executable(tick_driver EXCLUDE_FROM_ALL bench/tick_driver.cpp)
target_link_libraries(tick_driver PRIVATE vcl_sdl)

if(NOT KIRPAL_TESTS)
  return()
endif()
# The tests that need tools outside the build fail without them in a strict
# build, and are skipped otherwise.
set(strict_arg "")
if(KIRPAL_STRICT)
  set(strict_arg --strict)
endif()

# Its own tests look at its windows through SDL and Xlib, on an X server of
# their own; the gamepads' run SDL's virtual controllers, without a display.
set(sdl_tests ${CMAKE_CURRENT_LIST_DIR}/tests)
kirpal_suite(sdl_backend_test ${sdl_tests}/SdlWindowTest.cpp ${sdl_tests}/SdlInputTest.cpp
             ${sdl_tests}/SdlStartTest.cpp ${sdl_tests}/x11/TestDisplay.cpp)
target_link_libraries(sdl_backend_test PRIVATE vcl_sdl PkgConfig::SDL2 X11::X11)
kirpal_suite(sdl_gamepad_test ${sdl_tests}/SdlGamepadTest.cpp)
target_link_libraries(sdl_gamepad_test PRIVATE vcl_sdl PkgConfig::SDL2)
# Its contract presses keys through the X server (XTest).
if(TARGET X11::Xtst)
  kirpal_suite(sdl_contract_test ${sdl_tests}/SdlContractTest.cpp tests/contract/BackendContract.cpp
               ${sdl_tests}/x11/TestDisplay.cpp)
  target_link_libraries(sdl_contract_test PRIVATE vcl_sdl PkgConfig::SDL2 X11::X11 X11::Xtst)
elseif(KIRPAL_STRICT)
  message(FATAL_ERROR "libXtst is missing: the SDL backend's contract tests need it "
                      "(scripts/deps.sh test installs it)")
else()
  message(STATUS "libXtst is missing: the SDL backend's contract tests are not run")
endif()

# The seam as built: the programs on the headless backend load none of the
# window system's libraries, which the game loads.
if(KIRPAL_LINUX_PROGRAM_TESTS)
  add_test(NAME seam.links
           COMMAND ${PROJECT_SOURCE_DIR}/tests/seam_check.sh links --game $<TARGET_FILE:kirpal> sdl --
                   ${KIRPAL_HEADLESS_PROGRAMS})
endif()

# The Linux program's: its install tree, its package and its end-to-end
# tests.
if(KIRPAL_LINUX_PROGRAM_TESTS)
  add_test(NAME install.validate
           COMMAND ${PROJECT_SOURCE_DIR}/tests/install_check.sh ${PROJECT_BINARY_DIR})
endif()

# The Debian package, from build to purge: it installs into the system, so it
# runs as root only (CI), and it builds the game again for the package, so
# the sanitizer build leaves it out. With KIRPAL_STRICT a missing tool fails it.
if(KIRPAL_LINUX_PROGRAM_TESTS AND NOT KIRPAL_SANITIZE)
  add_test(NAME package.deb COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/package_test.py
                                    ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/package ${strict_arg})
  # Its build keeps two cores busy: nothing else runs beside it.
  set_tests_properties(package.deb PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77 PROCESSORS 2)
endif()

if(KIRPAL_LINUX_PROGRAM_TESTS)
  kirpal_test_tool(XVFB Xvfb "the tests of the real window")
  set(e2e_tools ${XVFB})
  # The end-to-end tests drive the window with Debian's python3-xlib.
  execute_process(COMMAND /usr/bin/python3 -c "import Xlib" RESULT_VARIABLE no_xlib
                  OUTPUT_QUIET ERROR_QUIET)
  if(no_xlib)
    if(KIRPAL_STRICT)
      message(FATAL_ERROR "python3-xlib is missing: the end-to-end tests need it")
    endif()
    message(STATUS "python3-xlib is missing: the end-to-end tests are not run")
    set(e2e_tools FALSE)
  endif()
  kirpal_test_tool(OPENBOX openbox "the end-to-end tests under a window manager")
endif()
if(KIRPAL_LINUX_PROGRAM_TESTS AND e2e_tools)
  # Debian's python3, where python3-xlib is installed.
  add_test(NAME e2e.window COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/window_test.py
                                   $<TARGET_FILE:kirpal>)
  set_tests_properties(e2e.window PROPERTIES TIMEOUT 90)
  add_test(NAME e2e.keys COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/keys_test.py
                                 $<TARGET_FILE:kirpal>)
  set_tests_properties(e2e.keys PROPERTIES TIMEOUT 120)
  add_test(NAME e2e.display_lost COMMAND /usr/bin/python3
                                         ${PROJECT_SOURCE_DIR}/tests/e2e/display_lost_test.py
                                         $<TARGET_FILE:kirpal>)
  set_tests_properties(e2e.display_lost PROPERTIES TIMEOUT 60)
  add_test(NAME e2e.startup_errors
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/startup_errors_test.py
                   $<TARGET_FILE:kirpal>)
  set_tests_properties(e2e.startup_errors PROPERTIES TIMEOUT 60)
  add_test(NAME e2e.seed COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/seed_test.py
                                 $<TARGET_FILE:kirpal>)
  set_tests_properties(e2e.seed PROPERTIES TIMEOUT 90)
  # Under a real window manager: dialogs, placement, and closing in every
  # state. Run by hand under another with the window manager's command after
  # the executable (for example "xfwm4 --compositor=off").
  if(OPENBOX)
    add_test(NAME e2e.desktop COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/desktop_test.py
                                      $<TARGET_FILE:kirpal> ${OPENBOX})
    set_tests_properties(e2e.desktop PROPERTIES TIMEOUT 120 COST 100)
    add_test(NAME e2e.held_press
             COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/held_press_test.py
                     $<TARGET_FILE:kirpal> ${OPENBOX})
    set_tests_properties(e2e.held_press PROPERTIES TIMEOUT 120)
    add_test(NAME e2e.close_loop
             COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/close_loop_test.py
                     $<TARGET_FILE:kirpal> ${OPENBOX})
    # The longest test (about 2 minutes, 5 in the sanitizer build): started
    # first, so that the rest run beside it.
    set_tests_properties(e2e.close_loop PROPERTIES TIMEOUT 600 COST 1000)
  endif()
  # The native Wayland path under weston (its x11 backend in the test's own
  # Xvfb, and its headless one); the test fails without weston under
  # KIRPAL_STRICT and is skipped otherwise.
  add_test(NAME e2e.wayland COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/wayland_test.py
                                    $<TARGET_FILE:kirpal> ${strict_arg})
  set_tests_properties(e2e.wayland PROPERTIES TIMEOUT 240 COST 500 SKIP_RETURN_CODE 77)
  # Scaling on a large screen; the resolution is set with xrdb.
  kirpal_test_tool(XRDB xrdb "the end-to-end test of scaling")
  if(XRDB)
    add_test(NAME e2e.scale COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/scale_test.py
                                    $<TARGET_FILE:kirpal>)
    set_tests_properties(e2e.scale PROPERTIES TIMEOUT 120)
    # The factor fitted to a laptop's screen and a large one, under a window
    # manager whose frame must fit too.
    if(OPENBOX)
      add_test(NAME e2e.scale_desktop
               COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/e2e/scale_desktop_test.py
                       $<TARGET_FILE:kirpal> ${OPENBOX})
      set_tests_properties(e2e.scale_desktop PROPERTIES TIMEOUT 120)
    endif()
  endif()
endif()

