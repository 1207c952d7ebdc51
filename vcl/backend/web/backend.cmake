# The browser's backend: each window a canvas of the page, the loop waiting
# in an awaited promise (ASYNCIFY). Its library, the page's program on it,
# and its contract's page.
option(KIRPAL_BACKEND_WEB "Build the browser backend and the game on it" ${EMSCRIPTEN})
if(NOT KIRPAL_BACKEND_WEB)
  return()
endif()

# Its page side is JavaScript put before the program's own (--pre-js).
file(GLOB VCL_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vcl_web STATIC ${VCL_WEB_SOURCES})
target_link_libraries(vcl_web PUBLIC vcl)
set(web_page_js ${CMAKE_CURRENT_LIST_DIR}/WebPage.js)
target_link_options(vcl_web INTERFACE "SHELL:--pre-js ${web_page_js}" -sASYNCIFY
                    -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web)
set_property(TARGET vcl_web APPEND PROPERTY INTERFACE_LINK_DEPENDS ${web_page_js})

# The browser's program draws its boxes itself (the library's), so it
# carries their sizes besides the form's: 11 and 13 for the texts, 15 for
# the measure of a box's caption, 22 for the box's sign.
kirpal_program_resources(11,13,15,22)

if(NOT TARGET kirpal AND TARGET kirpal_game)
  # The site: exactly the files a player downloads, in a folder of their own
  # that a web server serves as it is. kirpal.js and kirpal.wasm, the page of
  # resources/web that loads them, its manifest with the icons drawn for it,
  # and the worker that keeps them for play offline, its cache named after
  # the version.
  set(site ${PROJECT_BINARY_DIR}/site)
  add_executable(kirpal app/Project1.cpp $<TARGET_OBJECTS:kirpal_program_resources>)
  target_link_libraries(kirpal PRIVATE kirpal_game vcl_web)
  target_link_options(kirpal PRIVATE -O2)
  set_target_properties(kirpal PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${site})
  configure_file(resources/web/index.html ${site}/index.html COPYONLY)
  configure_file(resources/web/manifest.webmanifest ${site}/manifest.webmanifest COPYONLY)
  file(STRINGS resources/version.txt product_version REGEX "^ProductVersion=")
  string(REPLACE "ProductVersion=" "" KIRPAL_WEB_VERSION "${product_version}")
  configure_file(resources/web/sw.js.in ${site}/sw.js @ONLY)
  set(web_icons ${site}/kirpal-192.png ${site}/kirpal-512.png)
  add_custom_command(OUTPUT ${web_icons}
    COMMAND ${gen_icon} ${PROJECT_BINARY_DIR}/webicon.ico ${PROJECT_BINARY_DIR}/webicon.png
            ${web_icons}
    DEPENDS ${gen_icon} COMMENT "Drawing the page's icons" VERBATIM)
  add_custom_target(kirpal_web_icons ALL DEPENDS ${web_icons})
endif()

# The backend contract: a program of its own with its page, which
# tests/web/contract.mjs runs in chromium (scripts/web.sh --test). The
# other suites are the Linux build's.
option(KIRPAL_WEB_CONTRACT "Build the backend contract's page for the browser" OFF)
if(KIRPAL_WEB_CONTRACT)
  find_package(GTest REQUIRED)
  add_executable(web_contract_test ${CMAKE_CURRENT_LIST_DIR}/tests/WebContractTest.cpp
                                   tests/contract/BackendContract.cpp
                                   $<TARGET_OBJECTS:kirpal_program_resources>)
  target_include_directories(web_contract_test PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(web_contract_test PRIVATE vcl_web GTest::gtest)
  if(KIRPAL_STRICT)
    target_compile_definitions(web_contract_test PRIVATE KIRPAL_STRICT=1)
  endif()
  configure_file(tests/web/contract.html ${PROJECT_BINARY_DIR}/web_contract_test.html COPYONLY)
endif()
