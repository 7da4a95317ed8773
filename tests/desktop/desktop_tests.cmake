# Desktop tests (label desktop). Included by tests/CMakeLists.txt when cad_desktop exists.

# Window-free parts: built in every tree; on Windows ctest runs them under Wine.
file(GLOB_RECURSE desktop_native_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/desktop/native/*.cpp)
add_executable(desktop_tests ${desktop_native_srcs})
target_link_libraries(desktop_tests PRIVATE cad_desktop cad_test_fixtures cad_test_support cad_test_dxf_writer
  GTest::gtest_main)
cad_unity_build(desktop_tests BATCH ${CAD_TEST_UNITY_BATCH})
cad_add_gtest(desktop_tests NAME desktop LABELS desktop TIMEOUT 600
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})

if(NOT WIN32)
  return()
endif()

set(brenlow_exe $<TARGET_FILE:Brenlow>)

# In-process window tests and painting tests: they link the desktop library and need a display.
file(GLOB_RECURSE desktop_win_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/desktop/win/*.cpp)
add_executable(desktop_win_tests ${desktop_win_srcs})
target_link_libraries(desktop_win_tests PRIVATE cad_desktop cad_test_dxf_writer cad_test_image_writer
  cad_test_ole_writer GTest::gtest_main)
if(WIN32)
  target_link_libraries(desktop_win_tests PRIVATE winspool)
endif()
add_dependencies(desktop_win_tests Brenlow)
cad_unity_build(desktop_win_tests BATCH ${CAD_TEST_UNITY_BATCH})

# The driver that starts the viewer and reports its main window as JSON.
add_executable(desktop_driver ${CMAKE_CURRENT_SOURCE_DIR}/desktop/driver/desktop_driver.cpp)
target_link_libraries(desktop_driver PRIVATE cad_options user32)
target_link_options(desktop_driver PRIVATE -municode)

# The snapshot extents of a drawing, which the render checks map world positions through.
add_executable(scene_extents ${CMAKE_CURRENT_SOURCE_DIR}/desktop/driver/scene_extents.cpp)
target_link_libraries(scene_extents PRIVATE cad_options cad_preview)
target_link_options(scene_extents PRIVATE -municode)
# The wiring drawings the search checks open, written into the work folder.
add_executable(wiring_drawings ${CMAKE_CURRENT_SOURCE_DIR}/desktop/driver/wiring_drawings.cpp)
target_link_libraries(wiring_drawings PRIVATE cad_test_dxf_writer)
target_link_options(wiring_drawings PRIVATE -municode)
add_dependencies(desktop_win_tests scene_extents desktop_driver wiring_drawings)

set(desktop_env "BRENLOW_EXE=${brenlow_exe};BRENLOW_VERSION=${PROJECT_VERSION};NOTICES_DIR=${CMAKE_BINARY_DIR}/desktop/notices;DESKTOP_DRIVER=$<TARGET_FILE:desktop_driver>;SCENE_EXTENTS=$<TARGET_FILE:scene_extents>;DESKTOP_WIN_TESTS=$<TARGET_FILE:desktop_win_tests>;WIRING_DRAWINGS=$<TARGET_FILE:wiring_drawings>;DESKTOP_WORK=${CMAKE_CURRENT_BINARY_DIR}/desktop_work")
# The front end's harness writes the large drawing that the report is polled on while it loads.
add_dependencies(desktop_win_tests desktop_bench)
list(APPEND desktop_env "DESKTOP_BENCH=$<TARGET_FILE:desktop_bench>")

# The checks that open windows, each on a screen of its own in a display slot (with_wine_display in
# dev/common.sh): desktop_display_check(NAME COST SCRIPT [ARGUMENTS...]) runs check_SCRIPT.sh. Each
# takes one slot, a ctest resource when ctest is given the slots (dev/test), so they run side by side
# and beside the other tests. Together they take minutes, so they start first, the longest first: a
# fresh checkout has no timings from earlier runs, and ctest would otherwise reach them last. COST is
# a check's seconds on two cores.
function(desktop_display_check name cost script)
  add_test(NAME ${CAD_TEST_PREFIX}desktop.${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/check_${script}.sh ${ARGN})
  set_tests_properties(${CAD_TEST_PREFIX}desktop.${name} PROPERTIES LABELS "desktop" TIMEOUT 900
    ENVIRONMENT "${desktop_env}" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    RESOURCE_GROUPS "wine_display:1" COST ${cost})
endfunction()
desktop_display_check(win 150 win)
desktop_display_check(window 40 window)
# The headless renders in four parts of about the same time, each in a work folder of its own.
desktop_display_check(render.files 150 render files patterns)
desktop_display_check(render.corpus 150 render corpus)
desktop_display_check(render.parts 150 render parts)
desktop_display_check(render.kinds 150 render kinds)
desktop_display_check(ui_report 200 ui_report)
desktop_display_check(small_screen 30 small_screen)
desktop_display_check(search 100 search)
desktop_display_check(search.small_screen 30 search --small)
desktop_display_check(project_search 40 project_search)
desktop_display_check(references 30 references)
# The command-line modes that end before any window exists: no display, the shared test prefix
# like the test programs, each in a work folder of its own, so they run beside other tests.
foreach(name self_test exit_codes notices associations)
  add_test(NAME ${CAD_TEST_PREFIX}desktop.${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/check_${name}.sh)
  set_tests_properties(${CAD_TEST_PREFIX}desktop.${name} PROPERTIES LABELS "desktop" TIMEOUT 900
    ENVIRONMENT "${desktop_env}" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endforeach()

# The setup program and the portable zip (the `setup` target, when makensis is installed).
if(TARGET setup)
  set(setup_env "${desktop_env};BRENLOW_SETUP=${BRENLOW_SETUP}")
  # Installed, checked and uninstalled under Wine in a prefix of their own, one at a time.
  foreach(case install upgrade)
    add_test(NAME ${CAD_TEST_PREFIX}desktop.setup_${case}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/check_setup.sh ${case})
    set_tests_properties(${CAD_TEST_PREFIX}desktop.setup_${case} PROPERTIES LABELS "desktop;release"
      TIMEOUT 900 ENVIRONMENT "${setup_env}" WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      RESOURCE_LOCK brenlow_wine_setup COST 200)
  endforeach()
  # The version resources of the program and of the setup, and the zip's contents; no Wine.
  add_test(NAME ${CAD_TEST_PREFIX}desktop.package
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/desktop/check_package.py ${PROJECT_VERSION} ${brenlow_exe}
      ${BRENLOW_SETUP} ${BRENLOW_PORTABLE} ${CMAKE_BINARY_DIR}/desktop/notices)
  set_tests_properties(${CAD_TEST_PREFIX}desktop.package PROPERTIES LABELS "desktop;release" TIMEOUT 300)
endif()

# The program as shipped: small, without debug sections, its symbols beside it. No Wine needed.
add_test(NAME ${CAD_TEST_PREFIX}desktop.release_image
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/desktop/check_image.sh)
set_tests_properties(${CAD_TEST_PREFIX}desktop.release_image PROPERTIES LABELS "desktop;release" TIMEOUT 300
  ENVIRONMENT "BRENLOW_EXE=${brenlow_exe};OBJDUMP=${CMAKE_OBJDUMP};OBJCOPY=${CMAKE_OBJCOPY}")
