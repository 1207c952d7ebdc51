# The browser's backend: each window a canvas of the page, the loop waiting
# in an awaited promise (ASYNCIFY). Its library, the page's program on it,
# and its contract's page.
option(KIRPAL_BACKEND_WEB "Build the browser backend and the game on it" ${EMSCRIPTEN})
if(NOT KIRPAL_BACKEND_WEB)
  return()
endif()

# Its page side is JavaScript put before the program's own (--pre-js), and
# the options of every program of the page (vcl_web_page): the awaited wait
# (ASYNCIFY), a memory that grows, a browser's page and nothing else.
add_library(vcl_web_page INTERFACE)
set(web_page_js ${CMAKE_CURRENT_LIST_DIR}/WebPage.js)
target_link_options(vcl_web_page INTERFACE "SHELL:--pre-js ${web_page_js}" -sASYNCIFY
                    -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web)
set_property(TARGET vcl_web_page APPEND PROPERTY INTERFACE_LINK_DEPENDS ${web_page_js})
file(GLOB VCL_WEB_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(vcl_web STATIC ${VCL_WEB_SOURCES})
target_link_libraries(vcl_web PUBLIC vcl vcl_web_page)

# The browser's program draws its boxes itself (the library's), so it
# carries their fonts besides the form's (resources/Unit1.dfm: sans 11 and
# 13, sans bold 11, comic 13, comic bold 11): sans 11 for a box's text and
# button, sans bold 15 for the measure of its caption, sans bold 22 for its
# sign (vcl/Dialogs.cpp). Only those: the atlas is most of the download.
kirpal_program_resources(
  ONLY sans:11,sans-bold:11,comic-bold:11,sans:13,comic:13,sans-bold:15,sans-bold:22)

# kirpal_web_program(<name> <folder> [EXCLUDE_FROM_ALL] SOURCES <source>...
#                    [OBJECTS <object>...] LIBRARIES <library>...): a program of the page, <folder>/<name>.js
# and .wasm, at -O2, with ASYNCIFY for the functions that can be on the stack
# when it waits and for no others. Left to itself ASYNCIFY takes every
# indirect call and every exception trampoline (invoke_*) for one that may
# wait, and instruments most of the program, which then runs and loads
# slower. So it is linked twice: first with the functions' names, from which
# asyncify.mjs lists those that can reach the wait (-sASYNCIFY_ONLY), then as
# it ships; asyncify.mjs then checks the program shipped, and a function that
# can reach the wait left uninstrumented fails the build. Both links keep the
# linker's map (linkmap.sh), which tells the analysis where in the data
# function pointers can be. Its sources are the object library <name>_objects.
find_program(KIRPAL_NODE NAMES node nodejs REQUIRED)
set(web_asyncify ${CMAKE_CURRENT_LIST_DIR}/asyncify.mjs)
set(web_linkmap ${CMAKE_CURRENT_LIST_DIR}/linkmap.sh)
function(kirpal_web_program name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "EXCLUDE_FROM_ALL" "" "SOURCES;OBJECTS;LIBRARIES")
  set(all ALL)
  set(exclude)
  if(arg_EXCLUDE_FROM_ALL)
    set(all)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  set(work ${PROJECT_BINARY_DIR}/asyncify)
  set(named ${work}/${name}_named)
  set(list ${work}/${name}.only)
  # The embedded resources are pixels and text: no pointers among them.
  set(analysis --inert kirpal_program_resources)
  add_library(${name}_objects OBJECT ${exclude} ${arg_SOURCES})
  target_link_libraries(${name}_objects PRIVATE ${arg_LIBRARIES})

  add_executable(${name}_named ${exclude} $<TARGET_OBJECTS:${name}_objects> ${arg_OBJECTS})
  target_link_libraries(${name}_named PRIVATE ${arg_LIBRARIES})
  target_link_options(${name}_named PRIVATE -O2 --profiling-funcs -Wl,--print-map)
  set_target_properties(${name}_named PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${work}
                        RULE_LAUNCH_LINK "sh ${web_linkmap} ${named}.map")
  add_custom_command(OUTPUT ${list}
    COMMAND ${KIRPAL_NODE} ${web_asyncify} list ${named}.wasm ${list} --map ${named}.map ${analysis}
    DEPENDS ${name}_named ${web_asyncify}
    COMMENT "Listing the functions of ${name} that can wait" VERBATIM)
  add_custom_target(${name}_asyncify_list DEPENDS ${list})

  add_executable(${name} ${exclude} $<TARGET_OBJECTS:${name}_objects> ${arg_OBJECTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  target_link_options(${name} PRIVATE -O2 -sASYNCIFY_ONLY=@${list} -Wl,--print-map)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder}
                        RULE_LAUNCH_LINK "sh ${web_linkmap} ${work}/${name}.map")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${list})
  add_dependencies(${name} ${name}_asyncify_list)
  # A stamp, so that a failed check fails every build until it passes.
  add_custom_command(OUTPUT ${work}/${name}.checked
    COMMAND ${KIRPAL_NODE} ${web_asyncify} check ${folder}/${name}.wasm --map ${work}/${name}.map
            ${analysis} --names ${named}.wasm
    COMMAND ${CMAKE_COMMAND} -E touch ${work}/${name}.checked
    DEPENDS ${name} ${web_asyncify}
    COMMENT "Checking that ASYNCIFY instruments every function of ${name} that can wait" VERBATIM)
  add_custom_target(${name}_checked ${all} DEPENDS ${work}/${name}.checked)
endfunction()

if(NOT TARGET kirpal AND TARGET kirpal_game)
  # The site: exactly the files a player downloads, in a folder of their own
  # that a web server serves as it is. kirpal.js and kirpal.wasm, the page of
  # resources/web that loads them, its manifest with the icons drawn for it,
  # and the worker that keeps them for play offline, its cache named after
  # the version.
  set(site ${PROJECT_BINARY_DIR}/site)
  kirpal_web_program(kirpal ${site} SOURCES app/Project1.cpp
                     OBJECTS $<TARGET_OBJECTS:kirpal_program_resources> LIBRARIES kirpal_game vcl_web)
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

# The floor of bench/web.mjs: bench/bare_page.cpp with its page, in a folder
# of its own (bare/), built as the game is; bench/web.sh builds it.
kirpal_web_program(kirpal_bare_page ${PROJECT_BINARY_DIR}/bare EXCLUDE_FROM_ALL
                   SOURCES bench/bare_page.cpp LIBRARIES vcl_web_page)
configure_file(bench/bare_page.html ${PROJECT_BINARY_DIR}/bare/index.html COPYONLY)

# The backend contract: a program of its own with its page, which
# tests/web/contract.mjs runs in chromium (scripts/web.sh --test). The
# other suites are the Linux build's.
option(KIRPAL_WEB_CONTRACT "Build the backend contract's page for the browser" OFF)
if(KIRPAL_WEB_CONTRACT)
  find_package(GTest REQUIRED)
  kirpal_web_program(web_contract_test ${PROJECT_BINARY_DIR}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WebContractTest.cpp tests/contract/BackendContract.cpp
    OBJECTS $<TARGET_OBJECTS:kirpal_program_resources>
    LIBRARIES vcl_web GTest::gtest)
  target_include_directories(web_contract_test_objects PRIVATE ${PROJECT_SOURCE_DIR})
  if(KIRPAL_STRICT)
    target_compile_definitions(web_contract_test_objects PRIVATE KIRPAL_STRICT=1)
  endif()
  configure_file(tests/web/contract.html ${PROJECT_BINARY_DIR}/web_contract_test.html COPYONLY)
endif()
