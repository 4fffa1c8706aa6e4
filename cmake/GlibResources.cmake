# Compiles a GResource bundle into C source. Sets <name>_SOURCE to the generated file.
find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)

function(glib_compile_resources_target name)
  cmake_parse_arguments(ARG "" "XML;SOURCE_DIR" "DEPENDS" ${ARGN})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.c)
  execute_process(
    COMMAND ${GLIB_COMPILE_RESOURCES} --generate-dependencies --sourcedir=${ARG_SOURCE_DIR} ${ARG_XML}
    OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\n" ";" listed "${listed}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${GLIB_COMPILE_RESOURCES} --target=${output} --sourcedir=${ARG_SOURCE_DIR}
            --generate-source --c-name=${name} ${ARG_XML}
    DEPENDS ${ARG_XML} ${listed} ${ARG_DEPENDS}
    VERBATIM)
  set(${name}_SOURCE ${output} PARENT_SCOPE)
endfunction()
