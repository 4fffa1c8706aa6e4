#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "core/app_config.hpp"
#include "core/result.hpp"
#include "page/page_life.hpp"
#include "platform/event_sink.hpp"
#include "platform/platform.hpp"

namespace quillet::win32 {

// The page inside the window: the web view in the window's client area, the page files served
// from the executable, `window.quillet` injected before the page's scripts, commands and events
// through the web view's message channel. Built by make_page_host(); the rest of the Windows
// platform knows only this interface.
class PageHost : public platform::EventSink {
 public:
  // Starts showing the configured page in `window`'s client area and answering its commands
  // through `handle_message`. Called once, right after the window exists. The web view is
  // created asynchronously: a failure after this has returned is reported by outcome().
  virtual Status attach(HWND window, platform::MessageHandler handle_message) = 0;
  // The window's client area changed size (or density); the page fills it again.
  virtual void fit_to_window() = 0;
  // The window moved: what the page shows outside the window (such as a select's list) follows.
  virtual void follow_window_move() {}
  // The window got the keyboard focus: it goes on to the page, so typed keys reach it.
  virtual void take_focus() {}
  // Fails with the reason once the page could not be shown after attach() had returned; the
  // page host then ends the message loop, and the program ends as for a failure at start.
  [[nodiscard]] virtual Status outcome() const { return {}; }
  // The program ends: the page hears "quitting" and stores what it still holds, then `end`
  // runs, once: when the page is done, after page::kLastSaveWait at most, or at once when
  // there is no page to ask. A quit already under way runs `end` at once.
  virtual void quit(std::function<void()> end) { end(); }
  // Tells `changed` false when the page stops responding (once for each spell of it, from the
  // message loop) and true when it answers again.
  virtual void watch_responsiveness(std::function<void(bool responsive)> changed) { (void)changed; }
  // Tells `cannot_show` (from the message loop) when the page, lost with its process, ended
  // right away too often after being loaded again, and is no longer loaded again by itself.
  virtual void watch_showing(std::function<void()> cannot_show) { (void)cannot_show; }
  // The user asks for the page once more after that: it is loaded again, with tries afresh.
  virtual void try_again() {}
  // The window is being destroyed: the page's view closes while its parent is still there.
  virtual void close_view() {}
  // What a request to close the window does now.
  [[nodiscard]] virtual page::CloseStep close_step() const { return page::CloseStep::ask_the_page; }
};

// The page host of this build; fails with the reason when it cannot be had (no web view
// runtime on this system, or a build without the web view's SDK).
Result<std::unique_ptr<PageHost>> make_page_host(const AppConfig& config);

}  // namespace quillet::win32
