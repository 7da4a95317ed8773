# Fails when a C++ source of the project differs from what clang-format makes of it.
file(GLOB_RECURSE files
  ${ROOT}/core/*.h ${ROOT}/core/*.cpp ${ROOT}/desktop/*.h ${ROOT}/desktop/*.cpp
  ${ROOT}/tests/*.h ${ROOT}/tests/*.cpp ${ROOT}/bench/*.h ${ROOT}/bench/*.cpp
  ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp)
list(FILTER files EXCLUDE REGEX "/generated/")
if(NOT files)
  return()
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${files}
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "clang-format differences:\n${err}")
endif()
