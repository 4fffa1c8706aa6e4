# Compiles files into the Windows executable, each compressed with gzip (as the Linux build's
# GResource bundle stores the page), with a table to find them by name.
#
# quillet_embed_files(<target> BASE_DIR <dir> FILES <paths relative to dir…> SYMBOL <name>)
# makes an object library <target> that defines
#   std::span<const quillet::EmbeddedFile> <name>()
# (declared in core/embedded_file.hpp), one entry per file, named by its path relative to
# BASE_DIR with forward slashes.

set(QUILLET_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
find_program(GZIP gzip REQUIRED)

function(quillet_embed_files target)
  cmake_parse_arguments(ARG "" "BASE_DIR;SYMBOL" "FILES" ${ARGN})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(compressed "")
  foreach(file IN LISTS ARG_FILES)
    set(gz ${work}/${file}.gz)
    get_filename_component(gz_dir ${gz} DIRECTORY)
    add_custom_command(
      OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${gz_dir}
      COMMAND ${GZIP} -9 -n -c ${ARG_BASE_DIR}/${file} > ${gz}
      DEPENDS ${ARG_BASE_DIR}/${file}
      VERBATIM)
    list(APPEND compressed ${gz})
  endforeach()
  set(source ${work}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DWORK=${work} -DSYMBOL=${ARG_SYMBOL} "-DFILES=${ARG_FILES}" -DOUTPUT=${source}
            -P ${QUILLET_EMBED_SCRIPT}
    DEPENDS ${compressed} ${QUILLET_EMBED_SCRIPT}
    VERBATIM)
  add_library(${target} OBJECT ${source})
  target_link_libraries(${target} PRIVATE quillet_core)
endfunction()

# Run as a script (-P): writes the table of the compressed files.
if(CMAKE_SCRIPT_MODE_FILE)
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(file IN LISTS FILES)
    file(READ ${WORK}/${file}.gz hex HEX)
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const unsigned char file${index}[] = {${bytes}};\n")
    string(APPEND entries "    {\"${file}\", {file${index}, sizeof file${index}}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE ${OUTPUT} "// Written by cmake/EmbedFiles.cmake: gzip streams of the files below.
#include \"core/embedded_file.hpp\"

namespace {
${arrays}
const quillet::EmbeddedFile files[] = {
${entries}};
}  // namespace

std::span<const quillet::EmbeddedFile> ${SYMBOL}() { return files; }
")
endif()
