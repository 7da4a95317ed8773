# cad_add_library(name DIR dir [DEPS ...] [EXCLUDE regex ...] [SOURCES file ...]): a static
# library of every .cpp under core/<dir>, less those matching an EXCLUDE regex, plus SOURCES,
# compiled in batches (cad_unity_build). Windows-only sources end in _win.cpp and POSIX-only
# sources in _posix.cpp.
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
    # Written only when its text changes: a new time stamp at each configure would rebuild the
    # library and relink every program.
    file(CONFIGURE OUTPUT ${stub} CONTENT "// library without sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC cad_options ${A_DEPS})
  cad_fuzz_coverage(${name})
  cad_unity_build(${name})
  if(A_DIR)
    cad_precompile_layer_headers(${name} ${A_DIR})
  elseif("cad_model" IN_LIST A_DEPS)
    cad_precompile_headers(${name} MODEL)
  else()
    cad_precompile_headers(${name})
  endif()
endfunction()

# cad_precompile_layer_headers(target layer [TEST]): the precompiled header for a target of one
# layer's folder (core/<layer>, tests/<layer>, bench/<layer>): with the model's headers at or above
# the model, without them below it, where no source may include the model.
function(cad_precompile_layer_headers target layer)
  if(layer MATCHES "^(platform|geometry|embedded)(/|$)")
    cad_precompile_headers(${target} ${ARGN})
  else()
    cad_precompile_headers(${target} ${ARGN} MODEL)
  endif()
endfunction()

# cad_fuzz_coverage(target): compiles the target with CAD_FUZZ_COVERAGE, in the trees that build
# fuzz targets: the core's libraries and the fuzz targets, whose edges libFuzzer follows.
function(cad_fuzz_coverage target)
  if(CAD_BUILD_FUZZERS AND CAD_FUZZ_COVERAGE)
    separate_arguments(coverage NATIVE_COMMAND "${CAD_FUZZ_COVERAGE}")
    target_compile_options(${target} PRIVATE ${coverage})
  endif()
endfunction()

# Precompiled headers. Every source that includes the model pays for its headers (about 120,000
# lines with the standard library's) before its own code: g++ takes 4.6 CPU seconds for a source
# that includes document.h and nothing else, 0.4 with the header precompiled, and a batch of the DWG
# readers 25 s without and 20 s with. clang also keeps the template instantiations of the entity and
# object variants in its header (-fpch-instantiate-templates), which makes such a source about three
# times cheaper there; g++ instantiates them again in each source, so it gains the parsing only.
# Since every tree builds the core and its tests with one, no tree checks that a source includes
# what it uses beyond what the precompiled header brings; the unity batches already blur that.
# CAD_PCH=OFF turns them off.
option(CAD_PCH "Precompile the standard, GoogleTest and model headers" ON)
set(CAD_PCH_STD_HEADERS <algorithm> <array> <cmath> <cstddef> <cstdint> <cstring> <functional>
  <limits> <map> <memory> <optional> <span> <string> <string_view> <unordered_map> <utility>
  <variant> <vector>)

# cad_precompile_headers(target [TEST] [MODEL] [FUZZ]): the standard headers, with TEST GoogleTest's,
# with MODEL the document model's (only for targets that may include the model); FUZZ for the
# libFuzzer targets, which compile with -fsanitize=fuzzer. Targets of one kind share one precompiled
# header, made once by a small object library of that kind (cad_pch, cad_pch_model, cad_pch_test,
# cad_pch_test_model, cad_pch_fuzz_model) with the flags of its users: under the sanitizers a
# header with the model costs 13 to 24 CPU seconds, and one per target made sixteen headers.
function(cad_precompile_headers target)
  cmake_parse_arguments(A "TEST;MODEL;FUZZ" "" "" ${ARGN})
  if(NOT CAD_PCH)
    return()
  endif()
  set(headers ${CAD_PCH_STD_HEADERS})
  set(donor cad_pch)
  if(A_FUZZ)
    string(APPEND donor _fuzz)
  endif()
  if(A_TEST)
    list(APPEND headers <gtest/gtest.h>)
    string(APPEND donor _test)
  endif()
  if(A_MODEL AND EXISTS ${PROJECT_SOURCE_DIR}/core/model/document.h)
    list(APPEND headers ${PROJECT_SOURCE_DIR}/core/model/document.h)
    string(APPEND donor _model)
  endif()
  if(NOT TARGET ${donor})
    set(stub ${CMAKE_BINARY_DIR}/pch/${donor}.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// the object that precompiles the headers of ${donor}\n")
    add_library(${donor} OBJECT EXCLUDE_FROM_ALL ${stub})
    # The compile flags of the targets that take the header: a header and its users must agree on them.
    if(A_TEST)
      target_link_libraries(${donor} PRIVATE cad_test_support cad_boost)
    else()
      target_link_libraries(${donor} PRIVATE cad_options cad_boost)
    endif()
    target_include_directories(${donor} PRIVATE ${PROJECT_SOURCE_DIR})
    if(NOT A_TEST)
      cad_fuzz_coverage(${donor})
    endif()
    if(A_FUZZ)
      target_compile_options(${donor} PRIVATE -fsanitize=fuzzer)
    endif()
    target_precompile_headers(${donor} PRIVATE ${headers})
    if(CAD_PCH_COMPILER_LAUNCHER)
      set_target_properties(${donor} PROPERTIES CXX_COMPILER_LAUNCHER "${CAD_PCH_COMPILER_LAUNCHER}")
    endif()
    # Without its timestamp the precompiled header is the same file each time, so ccache can reuse
    # the objects built against it.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${donor} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# cad_add_test_area(area [LABELS ...] [DEPS ...]): one GoogleTest executable of every .cpp
# under tests/<area> (recursively), its cases registered with ctest (cad_add_gtest) and labelled
# with the area.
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
  if(TARGET cad_test_sanitizer_options)
    target_link_libraries(${target} PRIVATE cad_test_sanitizer_options)
  endif()
  cad_unity_build(${target} BATCH ${CAD_TEST_UNITY_BATCH})
  cad_unoptimized_test_bodies(${target})
  cad_precompile_layer_headers(${target} ${area} TEST)
  cad_add_gtest(${target} NAME ${area} LABELS ${area} ${A_LABELS} TIMEOUT 1200
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endfunction()

# cad_unity_build(target): compiles the target's sources in batches of CAD_UNITY_BATCH, one
# translation unit per batch. A source that includes the model spends most of its time on the
# same template instantiations as its neighbours; a batch pays them once. Sources keep their
# helpers in anonymous namespaces, so names there must not clash within a target (the test
# `unity`, tools/check_unity/check_unity.py, finds file-local functions of one name). CAD_UNITY=OFF
# compiles every source on its own (to check a source's own includes, say).
# The libraries take batches of sixteen: the native tree's DWG and DXF readers compiled in 506 and
# 367 CPU s in batches of eight, 352 and 271 in batches of sixteen.
# The test programs take batches of CAD_TEST_UNITY_BATCH: their sources are small next to the model
# headers each batch instantiates (dxf_tests, natively: two batches of eight 60.6 CPU s, the same
# sixteen sources in one 48.5 CPU s; dwg_tests 250 CPU s in five batches, 190 in three), so they
# take batches of 32: dxf_tests' 50 sources in four batches and in two, alternating, two rounds
# each, took 113 and 126 CPU s against 102 and 111 natively (g++, up to 2.0 GB a batch instead of
# 1.5), 222 and 228 against 173 and 222 under the sanitizers (clang, 1.6 GB instead of 1.2).
option(CAD_UNITY "Compile libraries and test programs in batches of sources" ON)
set(CAD_UNITY_BATCH 16 CACHE STRING "Sources per batch of a unity-built library")
set(CAD_TEST_UNITY_BATCH 32 CACHE STRING "Sources per batch of a unity-built test program")
function(cad_unity_build target)
  cmake_parse_arguments(A "" "BATCH" "" ${ARGN})
  if(NOT A_BATCH)
    set(A_BATCH ${CAD_UNITY_BATCH})
  endif()
  if(CAD_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${A_BATCH})
  endif()
endfunction()

# Compile options of the test programs and of their writers in tests/support, after the tree's own
# flags: "-Og" in the g++ trees. A test source's code runs little next to the core it calls (whose
# libraries keep the tree's optimisation, so that the tests test the optimised core), while its
# code generation at -O2 is about a third of its compile time; -Og also keeps its variables
# visible to a debugger. Empty: the tree's flags. The sanitizer tree keeps -O1 for its test code:
# at -O0 its test batches compiled about a quarter faster, but the test programs (the writers of
# tests/support build their inputs at the same level) ran slower by more than that saved: dxf_tests
# 314 -> 695 CPU s, dwg_tests 22 -> 55. It compiles only the test bodies unoptimised instead
# (CAD_TEST_BODIES_UNOPTIMIZED below). The Windows tree adds -g0: its test programs link without
# their debug information anyway, and the first preview_tests batch compiled in 66.6 CPU s with line
# tables and 61.8 without (the object 26 MB -> 15 MB, less for the linker to read).
set(CAD_TEST_OPTIMIZATION "" CACHE STRING "Compile options of the test code (for example -Og); empty: the tree's flags")

# cad_unoptimized_test_bodies(target): with CAD_TEST_BODIES_UNOPTIMIZED (every tree), the
# functions a test program's own sources define (the test bodies, their fixtures and helpers) are
# compiled unoptimised (clang's `optimize off`, put before each source of a unity batch), while
# every template and inline function defined in a header included before, the standard library's,
# GoogleTest's and the model's in the precompiled header, is still instantiated at the tree's
# level, as are the core libraries and the writers of tests/support, where the tests spend their
# time. Under the sanitizers the optimiser's passes over the large instrumented test bodies were
# about 40 % of a test batch's compile: a corpus_tests batch took 126 CPU s and 74 with its own
# functions unoptimised (-O0 throughout: 40). The sanitizer tree's test programs compiled in 1,594
# CPU s before and 1,140 after, and their 429 tests ran no slower (1,465 s of test time before and
# 1,114 after, the second run on a less loaded machine). Unity builds only; the checks are
# unchanged: the sanitizers still instrument every function. g++ has the same rule for
# `#pragma GCC optimize ("O0")`: a function takes the level in force where it is defined, and a
# template's instantiations, wherever they are emitted, the level of its definition, so the headers
# before the pragma keep the tree's level. There the test code is at -Og already and it saves less
# (the first dxf_tests batch 147 -> 140 CPU s, the first preview_tests batch 162 -> 158).
option(CAD_TEST_BODIES_UNOPTIMIZED "Compile the test programs' own functions unoptimised" OFF)
function(cad_unoptimized_test_bodies target)
  if(NOT CAD_TEST_BODIES_UNOPTIMIZED OR NOT CAD_UNITY)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set_target_properties(${target} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE "#pragma clang optimize off")
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_target_properties(${target} PROPERTIES UNITY_BUILD_CODE_BEFORE_INCLUDE "#pragma GCC optimize (\"O0\")")
  endif()
endfunction()

include(GoogleTest)
option(CAD_TEST_PER_SUITE "Register one ctest test per GoogleTest suite instead of one per case" OFF)

# The tests that take longest (natively 6 to 50 s each on a loaded machine, longer under
# the sanitizers; dev/cost lists them), as a regular expression over ctest names, and the areas that
# hold them. Until a tree has run its tests once (a fresh clone, CI), ctest knows no test's time and
# starts tests in the order they were declared, so a long one declared last would run alone at the
# end while the other cores idle; these get a COST instead, which ctest starts first.
set(CAD_LONG_TESTS "\\.(DxfParallelRead\\.OneHugeSectionAndManyTinyOnes|\
DwgPolylinesInsertsCorpus\\.EveryRecordCutAtEveryByteStillDecodes|\
DwgTablesObjectsCorpus\\.RecordsCutAtEveryByte|\
PreviewCorpus\\.DamagedCopiesFailCleanly|\
DxfEntitiesCorpus\\.CutFilesReadCleanly|\
DxfParallelReadCorpus\\.EveryCorpusFileReadsAsSequentially|\
WireIndexLimits\\.LongChainOfOneWireNumber|\
SearchBuild\\.FanOutWithTheProductCaps|\
SceneParallel\\.GeneratedMixesDrawTheSameOnEveryPool)$")
set(CAD_LONG_TEST_AREAS "corpus|dxf|search|preview")
set(CAD_LONG_TEST_COST 60)

# cad_add_gtest(target NAME name LABELS ... TIMEOUT seconds WORKING_DIRECTORY dir): registers a
# GoogleTest program with ctest. Natively every test case is a ctest test of its own, named
# <prefix><name>.<Suite>.<Case> (found by listing the program after each link), so that ctest
# spreads one area's cases over the cores and reports each one. With CAD_TEST_PER_SUITE (the
# sanitizer tree) a suite is one test, <prefix><name>.<Suite>: there each process costs about a
# quarter of a CPU second to start and to end (the sanitizers' set-up and the leak scan at exit),
# more than most cases take. In a cross build (Windows, run
# under Wine) the program stays one test, <prefix><name>: starting Wine for each case would cost
# more than the cases themselves.
function(cad_add_gtest target)
  cmake_parse_arguments(A "" "NAME;TIMEOUT;WORKING_DIRECTORY" "LABELS" ${ARGN})
  list(REMOVE_DUPLICATES A_LABELS)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${CAD_TEST_PREFIX}${A_NAME} COMMAND ${target})
    set_tests_properties(${CAD_TEST_PREFIX}${A_NAME} PROPERTIES
      LABELS "${A_LABELS}" TIMEOUT ${A_TIMEOUT} WORKING_DIRECTORY ${A_WORKING_DIRECTORY})
    # The whole area is one test here: it holds its long cases.
    if(A_NAME MATCHES "^(${CAD_LONG_TEST_AREAS})$")
      set_tests_properties(${CAD_TEST_PREFIX}${A_NAME} PROPERTIES COST ${CAD_LONG_TEST_COST})
    endif()
    return()
  endif()
  if(CAD_TEST_PER_SUITE)
    set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${target}> -D OUTPUT=${suites_file}
              -D PREFIX=${CAD_TEST_PREFIX}${A_NAME}. "-D LABELS=${A_LABELS}" -D TIMEOUT=${A_TIMEOUT}
              -D WORKING_DIRECTORY=${A_WORKING_DIRECTORY} "-D LONG_TESTS=${CAD_LONG_TESTS}"
              -D LONG_COST=${CAD_LONG_TEST_COST} -P ${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake
      BYPRODUCTS ${suites_file}
      VERBATIM)
    # Before the first link there is no list: ctest then reports the program as not built.
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
    file(WRITE ${include_file}
      "if(EXISTS [==[${suites_file}]==])\n"
      "  include([==[${suites_file}]==])\n"
      "else()\n"
      "  add_test([==[${CAD_TEST_PREFIX}${A_NAME}.NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    return()
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${CAD_TEST_PREFIX}${A_NAME}."
    TEST_LIST ${target}_ctest_names
    WORKING_DIRECTORY ${A_WORKING_DIRECTORY}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${A_TIMEOUT})
  # gtest_discover_tests flattens list-valued properties, so the labels are set by a script of
  # our own that ctest reads after the discovered tests; it also gives the long cases their cost.
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${labels_script}
    "if(${target}_ctest_names)\n"
    "  set_tests_properties(\${${target}_ctest_names} PROPERTIES LABELS [==[${A_LABELS}]==])\n"
    "  foreach(name IN LISTS ${target}_ctest_names)\n"
    "    if(name MATCHES [==[${CAD_LONG_TESTS}]==])\n"
    "      set_tests_properties(\${name} PROPERTIES COST ${CAD_LONG_TEST_COST})\n"
    "    endif()\n"
    "  endforeach()\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()

# cad_add_fuzzer(file DEPS ...): a libFuzzer target run briefly by ctest (label fuzz).
function(cad_add_fuzzer src)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  cad_fuzz_coverage(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # Most targets include the model: with its header precompiled each compiles two to three times
  # cheaper (fuzz_dxf_entities 14.6 CPU s without, 6.3 with).
  cad_precompile_headers(${name} MODEL FUZZ)
  add_test(NAME ${CAD_TEST_PREFIX}fuzz.${name}
    COMMAND ${name} -max_total_time=${CAD_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10
            -print_final_stats=0)
  set_tests_properties(${CAD_TEST_PREFIX}fuzz.${name} PROPERTIES LABELS "fuzz" TIMEOUT 300
    COST ${CAD_FUZZ_SECONDS})
endfunction()

# cad_split_debug_info(target): after each link, moves the target's debug information and symbol
# table into <file>.debug beside it and leaves the program with a GNU debug link to that file (its
# name and CRC), which gdb and binutils (addr2line) follow to find the symbols. Used for the
# programs users run: a static mingw-w64 image with its DWARF inside is about fifty times larger,
# and Windows and Wine map all of it at each start. The program loses its COFF symbol table too
# (--strip-all, not --strip-debug): it is not loaded, but its C++ names alone are about 6 MB, and
# the .debug file keeps a copy.
function(cad_split_debug_info target)
  foreach(tool CMAKE_OBJCOPY CMAKE_STRIP)
    if(NOT ${tool})
      message(FATAL_ERROR "cad_split_debug_info(${target}): ${tool} not found (binutils of the toolchain)")
    endif()
  endforeach()
  set(image $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${image} ${image}.debug
    COMMAND ${CMAKE_STRIP} --strip-all ${image}
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${image}.debug ${image}
    COMMENT "Moving the debug information of ${target} into $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${image}.debug)
endfunction()
