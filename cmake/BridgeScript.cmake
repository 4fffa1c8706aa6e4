# A page host's bridge script, put together at build time: the host's own script with its
# "// @PAGE_EVENTS@" line replaced by src/page/page_events.js, the event delivery that every
# host's script shares.
#
# quillet_bridge_script(<output> <script>) makes <output> from <script>.

set(QUILLET_BRIDGE_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(quillet_bridge_script output script)
  set(shared ${PROJECT_SOURCE_DIR}/src/page/page_events.js)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSCRIPT=${script} -DSHARED=${shared} -DOUTPUT=${output} -P ${QUILLET_BRIDGE_SCRIPT}
    DEPENDS ${script} ${shared} ${QUILLET_BRIDGE_SCRIPT}
    VERBATIM)
endfunction()

# Run as a script (-P): writes the script with the shared part in place.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${SCRIPT} text)
  file(READ ${SHARED} shared)
  string(FIND "${text}" "// @PAGE_EVENTS@" mark)
  if(mark EQUAL -1)
    message(FATAL_ERROR "${SCRIPT} has no // @PAGE_EVENTS@ line")
  endif()
  string(REPLACE "// @PAGE_EVENTS@" "${shared}" text "${text}")
  file(WRITE ${OUTPUT} "${text}")
endif()
