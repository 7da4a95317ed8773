# Warnings and floating-point rules shared by every target of the project.
add_library(cad_options INTERFACE)
target_compile_options(cad_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -ffp-contract=off)
if(WIN32)
  target_compile_definitions(cad_options INTERFACE
    __USE_MINGW_ANSI_STDIO=1 UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX
    WIN32_LEAN_AND_MEAN)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false positives on std::variant and inlined memcpy at -O2.
  target_compile_options(cad_options INTERFACE
    -Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds -Wno-restrict)
endif()
