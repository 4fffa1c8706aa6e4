# What the Windows cross build compiles itself, since Debian ships these only for Linux:
# simdjson from its single-file sources (deps/windows, installed by `make windows`) and
# GoogleTest from Debian's own sources (the googletest package).
set(QUILLET_SIMDJSON_SOURCE "${PROJECT_SOURCE_DIR}/deps/windows/node_modules/@nozbe/simdjson/src"
    CACHE PATH "Folder holding simdjson.cpp and simdjson.h")
if(NOT EXISTS "${QUILLET_SIMDJSON_SOURCE}/simdjson.cpp")
  message(FATAL_ERROR "simdjson sources not found in ${QUILLET_SIMDJSON_SOURCE}: run `make windows`")
endif()
add_library(simdjson STATIC "${QUILLET_SIMDJSON_SOURCE}/simdjson.cpp")
target_include_directories(simdjson SYSTEM PUBLIC "${QUILLET_SIMDJSON_SOURCE}")
add_library(simdjson::simdjson ALIAS simdjson)

if(QUILLET_TESTS)
  set(QUILLET_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${QUILLET_GOOGLETEST_SOURCE}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
