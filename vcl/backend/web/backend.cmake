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
  # kirpal.js and kirpal.wasm, which the page of resources/web loads.
  add_executable(kirpal app/Project1.cpp $<TARGET_OBJECTS:kirpal_program_resources>)
  target_link_libraries(kirpal PRIVATE kirpal_game vcl_web)
  target_link_options(kirpal PRIVATE -O2)
  configure_file(resources/web/index.html ${PROJECT_BINARY_DIR}/index.html COPYONLY)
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
