# Reads WebView2.h of the SDK and writes what the GNU toolchain does not give: `iid_of<Interface>()`
# for the interfaces the program implements or asks for (GCC has no __uuidof for them; the IDs
# themselves the header defines), and for the tests a base class per interface whose every method
# answers E_NOTIMPL, so a test double implements only what the page host calls.
#
# webview2_interfaces(HEADER <WebView2.h> OUTPUT_DIR <dir> IIDS <names…> [NOT_IMPLEMENTED <names…>])
# writes <dir>/webview2_iids.hpp and, for NOT_IMPLEMENTED, <dir>/webview2_not_implemented.hpp
# with a class NotImplemented<Name> for each.

function(_webview2_interface_block content name out_parent out_body)
  string(FIND "${content}" "\n    ${name} : public " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "WebView2.h declares no interface ${name}")
  endif()
  string(SUBSTRING "${content}" ${at} 40000 rest)
  string(REGEX MATCH "^\n    ${name} : public ([A-Za-z0-9_]+)" _ "${rest}")
  set(${out_parent} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  string(FIND "${rest}" "    public:\n" body_from)
  string(FIND "${rest}" "\n    };" body_to)
  math(EXPR body_from "${body_from} + 12")
  math(EXPR body_length "${body_to} - ${body_from}")
  string(SUBSTRING "${rest}" ${body_from} ${body_length} body)
  set(${out_body} "${body}" PARENT_SCOPE)
endfunction()

function(webview2_interfaces)
  cmake_parse_arguments(ARG "" "HEADER;OUTPUT_DIR" "IIDS;NOT_IMPLEMENTED" ${ARGN})
  list(REMOVE_DUPLICATES ARG_IIDS)
  file(READ "${ARG_HEADER}" content)
  set(declarations "")
  foreach(name IN LISTS ARG_IIDS)
    _webview2_interface_block("${content}" ${name} parent body)
    string(APPEND declarations "template <> inline const IID& iid_of<${name}>() { return IID_${name}; }\n")
  endforeach()
  file(CONFIGURE OUTPUT "${ARG_OUTPUT_DIR}/webview2_iids.hpp" @ONLY CONTENT [[// Written by cmake/WebView2Interfaces.cmake from the SDK's WebView2.h.
#pragma once

#include <WebView2.h>

namespace quillet::win32 {

// The interface ID of `Interface`.
template <class Interface>
const IID& iid_of();

@declarations@
}  // namespace quillet::win32
]])
  if(NOT ARG_NOT_IMPLEMENTED)
    return()
  endif()
  set(classes "")
  foreach(name IN LISTS ARG_NOT_IMPLEMENTED)
    # The methods of the interface and of every interface it extends, down to IUnknown.
    set(methods "")
    set(current ${name})
    while(NOT current STREQUAL "IUnknown")
      _webview2_interface_block("${content}" ${current} parent body)
      string(REPLACE ") = 0;" ") override { return E_NOTIMPL; }" body "${body}")
      string(PREPEND methods "    // ${current}\n${body}\n")
      set(current ${parent})
    endwhile()
    string(APPEND classes "class NotImplemented${name} : public ${name} {\n public:\n${methods}};\n\n")
  endforeach()
  file(CONFIGURE OUTPUT "${ARG_OUTPUT_DIR}/webview2_not_implemented.hpp" @ONLY CONTENT [[// Written by cmake/WebView2Interfaces.cmake from the SDK's WebView2.h: for the tests, each class
// answers E_NOTIMPL to every method of its interface, so a test double overrides only the
// methods the page host calls.
#pragma once

#include <WebView2.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace quillet::win32::testing {

@classes@}  // namespace quillet::win32::testing

#pragma GCC diagnostic pop
]])
endfunction()
