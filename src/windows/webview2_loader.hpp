#pragma once

#include <WebView2.h>

#include <functional>
#include <string>

#include "core/result.hpp"

namespace quillet::win32 {

// Starts creating a WebView2 environment whose profile lives in `user_data_folder`; `done`
// hears how it went. The loader's CreateCoreWebView2EnvironmentWithOptions, or a test double.
using CreateEnvironment = std::function<HRESULT(const std::wstring& user_data_folder,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;

// What the program says when it cannot have the web view.
inline constexpr char kRuntimeNeeded[] =
    "Quillet needs the Microsoft Edge WebView2 Runtime. Get it from Microsoft's WebView2 download page, "
    "https://developer.microsoft.com/microsoft-edge/webview2/, install it and start Quillet again";

// Loads WebView2Loader.dll from beside the executable (where the installer puts it) and checks
// that a WebView2 Runtime is installed. Fails with kRuntimeNeeded and the cause otherwise.
Result<CreateEnvironment> load_webview2();

}  // namespace quillet::win32
