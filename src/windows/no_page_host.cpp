#include "windows/page_host.hpp"

namespace quillet::win32 {

// Until the WebView2 shell exists, a Windows build cannot show the page, and says so at start
// (the program then ends with status 101, as for any shell that cannot start).
Result<std::unique_ptr<PageHost>> make_page_host(const AppConfig& /*config*/) {
  return fail("this Windows build has no web view: the WebView2 page host is not built yet");
}

}  // namespace quillet::win32
