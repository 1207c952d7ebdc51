# Asset checks: each generator must reproduce its committed file byte for
# byte, and the desktop integration files must pass their validators.

if(NOT KIRPAL_TESTS)
  return()
endif()

set(KIRPAL_ASSET_OUT ${CMAKE_CURRENT_BINARY_DIR}/asset-check)
file(MAKE_DIRECTORY ${KIRPAL_ASSET_OUT})

# kirpal_asset_test(<generator> <file>...): runs the generator with the listed
# resources/ file names as its outputs, then compares each with the committed one.
function(kirpal_asset_test tool)
  if(NOT TARGET ${tool})
    return()
  endif()
  set(outputs "")
  foreach(name ${ARGN})
    list(APPEND outputs ${KIRPAL_ASSET_OUT}/${name})
  endforeach()
  add_test(NAME asset.${tool} COMMAND ${tool} ${outputs})
  set_tests_properties(asset.${tool} PROPERTIES FIXTURES_SETUP asset.${tool})
  foreach(name ${ARGN})
    add_test(NAME asset.${tool}.${name}
             COMMAND ${CMAKE_COMMAND} -E compare_files ${KIRPAL_ASSET_OUT}/${name}
                     ${PROJECT_SOURCE_DIR}/resources/${name})
    set_tests_properties(asset.${tool}.${name} PROPERTIES FIXTURES_REQUIRED asset.${tool})
  endforeach()
endfunction()

kirpal_asset_test(gen_tiles tiles.bmp)
kirpal_asset_test(gen_background background.jpg)
kirpal_asset_test(gen_icon mainicon.ico kirpal.png kirpal.svg kirpal-16.png kirpal-24.png kirpal-48.png
                  kirpal-64.png kirpal-128.png kirpal-256.png)
# The theme's icons decode to the same piece, drawn for each size.
add_test(NAME asset.icon_sizes
         COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/icons_check.py
                 ${PROJECT_SOURCE_DIR}/resources/kirpal.png ${PROJECT_SOURCE_DIR}/resources/kirpal-16.png
                 ${PROJECT_SOURCE_DIR}/resources/kirpal-24.png ${PROJECT_SOURCE_DIR}/resources/kirpal-48.png
                 ${PROJECT_SOURCE_DIR}/resources/kirpal-64.png ${PROJECT_SOURCE_DIR}/resources/kirpal-128.png
                 ${PROJECT_SOURCE_DIR}/resources/kirpal-256.png)

kirpal_test_tool(DESKTOP_FILE_VALIDATE desktop-file-validate "the desktop entry's check")
if(DESKTOP_FILE_VALIDATE)
  add_test(NAME asset.desktop_entry
           COMMAND ${DESKTOP_FILE_VALIDATE} ${PROJECT_SOURCE_DIR}/resources/kirpal.desktop)
  # The validator exits 0 on warnings; any output at all is a finding.
  set_tests_properties(asset.desktop_entry PROPERTIES FAIL_REGULAR_EXPRESSION ".")
endif()

kirpal_test_tool(APPSTREAMCLI appstreamcli "the metainfo's check")
if(APPSTREAMCLI)
  add_test(NAME asset.metainfo
           COMMAND ${APPSTREAMCLI} validate --no-net
                   ${PROJECT_SOURCE_DIR}/resources/io.github.zumbra.kirpal.metainfo.xml)
  set_tests_properties(asset.metainfo PROPERTIES FAIL_REGULAR_EXPRESSION "(^|\n)[EW]: ")
endif()
