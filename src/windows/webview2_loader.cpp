/*
 * Binds to the WebView2 loader at run time, so a missing DLL becomes an error the program can show
 * instead of a failed start. The loader's path is built from the executable's own, two functions
 * are looked up in it, and one is called at once to probe for a runtime. The other is returned in
 * a callable that makes the environment later.
 */
#include "windows/webview2_loader.hpp"

#include <filesystem>
#include <memory>

#include "windows/system_paths.hpp"
#include "windows/text.hpp"

namespace quillet::win32 {

namespace {

using CreateWithOptions = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
using BrowserVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);

std::string runtime_needed(std::string_view cause) {
  return std::string(kRuntimeNeeded) + " (" + std::string(cause) + ")";
}

Result<HMODULE> load_loader() {
  auto executable = running_executable();
  if (!executable) return fail(executable.error());
  auto wide = to_utf16(*executable);
  if (!wide) return fail(wide.error());
  const std::filesystem::path loader = std::filesystem::path(*wide).parent_path() / L"WebView2Loader.dll";
  // The flag needs an absolute path; Windows then seeks the DLL's own dependencies from the DLL's
  // folder.
  HMODULE module = ::LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return fail(last_error("WebView2Loader.dll cannot be loaded: "));
  return module;
}

}  // namespace

Result<CreateEnvironment> load_webview2() {
  auto module = load_loader();
  if (!module) return fail(runtime_needed(module.error()));
  // Kept loaded for the life of the process, as the web view is.
  auto create = reinterpret_cast<CreateWithOptions>(
      reinterpret_cast<void*>(::GetProcAddress(*module, "CreateCoreWebView2EnvironmentWithOptions")));
  auto version = reinterpret_cast<BrowserVersion>(
      reinterpret_cast<void*>(::GetProcAddress(*module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (create == nullptr || version == nullptr) return fail(runtime_needed("WebView2Loader.dll lacks its functions"));

  // Starts null so that the free below is harmless when the call gives no string.
  LPWSTR installed = nullptr;
  const HRESULT found = version(nullptr, &installed);
  const bool present = SUCCEEDED(found) && installed != nullptr;
  ::CoTaskMemFree(installed);
  if (!present) {
    // A call that succeeds without a version string has no error code to explain, hence the fixed
    // text.
    return fail(runtime_needed(FAILED(found) ? "no runtime found: " + system_message(static_cast<DWORD>(found))
                                             : std::string("no runtime is installed")));
  }
  return CreateEnvironment([create](const std::wstring& folder,
                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    // The first null selects an installed runtime, as in the check above; the second leaves the
    // options at their defaults.
    return create(nullptr, folder.c_str(), nullptr, done);
  });
}

}  // namespace quillet::win32
