# cad_add_library(name DIR dir [DEPS ...] [EXCLUDE regex ...] [SOURCES file ...]): a static
# library of every .cpp under core/<dir>, less those matching an EXCLUDE regex, plus SOURCES.
# Windows-only sources end in _win.cpp and POSIX-only sources in _posix.cpp.
function(cad_add_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS;EXCLUDE;SOURCES" ${ARGN})
  set(srcs)
  if(A_DIR)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*.cpp)
  endif()
  foreach(pattern ${A_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  list(APPEND srcs ${A_SOURCES})
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win\\.cpp$")
  endif()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// library without sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC cad_options ${A_DEPS})
endfunction()

# cad_add_test_area(area [LABELS ...] [DEPS ...]): one GoogleTest executable of every .cpp
# under tests/<area> (recursively), registered as one ctest test labelled with the area.
function(cad_add_test_area area)
  cmake_parse_arguments(A "" "" "LABELS;DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target ${area}_tests)
  string(REPLACE "/" "_" target ${target})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE cad_test_support ${A_DEPS} GTest::gtest_main)
  add_test(NAME ${CAD_TEST_PREFIX}${area} COMMAND ${target})
  set_tests_properties(${CAD_TEST_PREFIX}${area} PROPERTIES
    LABELS "${area};${A_LABELS}" TIMEOUT 1200
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

# cad_add_fuzzer(file DEPS ...): a libFuzzer target run briefly by ctest (label fuzz).
function(cad_add_fuzzer src)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME ${CAD_TEST_PREFIX}fuzz.${name}
    COMMAND ${name} -max_total_time=${CAD_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10
            -print_final_stats=0)
  set_tests_properties(${CAD_TEST_PREFIX}fuzz.${name} PROPERTIES LABELS "fuzz" TIMEOUT 300)
endfunction()
