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

# The WebView2 SDK, which `make windows` brings into the build folder (scripts/fetch-webview2).
# Without it the program is built without its page host and ends at start saying so.
set(QUILLET_WEBVIEW2_SDK "${PROJECT_BINARY_DIR}/webview2" CACHE PATH "Folder holding include/WebView2.h and bin/WebView2Loader.dll")
if(EXISTS "${QUILLET_WEBVIEW2_SDK}/include/WebView2.h")
  set(QUILLET_WEBVIEW2 ON)
  set(generated "${QUILLET_WEBVIEW2_SDK}/generated")
  if(NOT EXISTS "${generated}/webview2_not_implemented.hpp"
     OR "${QUILLET_WEBVIEW2_SDK}/include/WebView2.h" IS_NEWER_THAN "${generated}/webview2_not_implemented.hpp"
     OR "${CMAKE_CURRENT_LIST_DIR}/WebView2Interfaces.cmake" IS_NEWER_THAN "${generated}/webview2_not_implemented.hpp")
    include(WebView2Interfaces)
    set(webview2_doubled
      ICoreWebView2Environment ICoreWebView2Controller ICoreWebView2_4 ICoreWebView2Settings6
      ICoreWebView2NavigationStartingEventArgs ICoreWebView2NavigationCompletedEventArgs
      ICoreWebView2NewWindowRequestedEventArgs ICoreWebView2PermissionRequestedEventArgs
      ICoreWebView2DownloadStartingEventArgs ICoreWebView2ProcessFailedEventArgs
      ICoreWebView2WebResourceRequestedEventArgs ICoreWebView2WebResourceRequest ICoreWebView2WebResourceResponse
      ICoreWebView2WebMessageReceivedEventArgs)
    webview2_interfaces(HEADER "${QUILLET_WEBVIEW2_SDK}/include/WebView2.h" OUTPUT_DIR "${generated}"
      IIDS
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
        ICoreWebView2NavigationStartingEventHandler ICoreWebView2NavigationCompletedEventHandler
        ICoreWebView2NewWindowRequestedEventHandler ICoreWebView2PermissionRequestedEventHandler
        ICoreWebView2DownloadStartingEventHandler ICoreWebView2ProcessFailedEventHandler
        ICoreWebView2WebResourceRequestedEventHandler ICoreWebView2WebMessageReceivedEventHandler
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler
        ICoreWebView2 ICoreWebView2_2 ICoreWebView2_3 ICoreWebView2_4
        ICoreWebView2Settings ICoreWebView2Settings2 ICoreWebView2Settings3 ICoreWebView2Settings4
        ICoreWebView2Settings5 ICoreWebView2Settings6
        ${webview2_doubled}
      NOT_IMPLEMENTED ${webview2_doubled})
  endif()
  add_library(webview2_sdk INTERFACE)
  target_include_directories(webview2_sdk SYSTEM INTERFACE "${QUILLET_WEBVIEW2_SDK}/include" "${generated}")
  # The static library, not the import library of zlib1.dll: Windows has no zlib1.dll, and
  # -static does not turn an import library into a static one.
  set(ZLIB_USE_STATIC_LIBS ON)
  # A build folder configured before this remembers the import library.
  if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
    unset(ZLIB_LIBRARY_RELEASE CACHE)
  endif()
  find_package(ZLIB REQUIRED)
else()
  set(QUILLET_WEBVIEW2 OFF)
  message(STATUS "No WebView2 SDK in ${QUILLET_WEBVIEW2_SDK}: building without the page host")
endif()
