#pragma once

#include <windows.h>

#include <memory>

#include "core/app_config.hpp"
#include "core/result.hpp"
#include "platform/event_sink.hpp"
#include "platform/platform.hpp"

namespace quillet::win32 {

// The page inside the window: the one piece a Windows build still lacks. The WebView2 shell
// implements this (a WebView2 controller in the window's client area, the page files served
// from the executable, `window.quillet` injected before the page's scripts, commands through
// the web message channel) and make_page_host() builds it; the rest of the Windows platform
// is in place and does not change.
class PageHost : public platform::EventSink {
 public:
  // Shows the configured page in `window`'s client area and answers its commands through
  // `handle_message`. Called once, right after the window exists.
  virtual Status attach(HWND window, platform::MessageHandler handle_message) = 0;
  // The window's client area changed size; the page fills it again.
  virtual void fit_to_window() = 0;
};

// The page host of this build; fails with the reason when the build has none.
Result<std::unique_ptr<PageHost>> make_page_host(const AppConfig& config);

}  // namespace quillet::win32
