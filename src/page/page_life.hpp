#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quillet::page {

// How long a quit waits for the page to store what it still holds: a quit never hangs.
inline constexpr std::chrono::milliseconds kLastSaveWait{1000};

// The page's address `entry_address` as loaded again after the engine's process that showed
// it ended: the page finds the mark in its query and says in its status that it was restarted.
std::string restarted_address(std::string_view entry_address);

// What a page host does with a request to close the window.
enum class CloseStep {
  ignore,         // a quit is under way already
  quit,           // no page to ask: the window closes
  ask_natively,   // the page does not respond: the user is asked in a native dialog
  ask_the_page,   // the page answers (its close dialog)
};

// The page's life in its window, as every page host follows it: shown, lost with the engine's
// process and loaded once more, and ended by the one quit, which lets the page store what it
// holds first.
class PageLife {
 public:
  // The page (again) finished loading.
  void loaded() { lost_ = false; }
  // The engine's process showing the page ended. True when the page is to be loaded again:
  // not during a quit, and not when it ended again before it was back (a page that cannot
  // start would otherwise start again for ever).
  bool process_ended();
  // True the first time: the caller asks the page to store what it holds, then ends. Later
  // calls (a second signal, a close during the wait) answer false.
  bool start_quit();

  [[nodiscard]] bool quitting() const { return quitting_; }
  // The engine's process ended and the page has not loaded again since.
  [[nodiscard]] bool lost() const { return lost_; }
  // What a close request does now; `responsive` tells whether the page's process answers.
  [[nodiscard]] CloseStep on_close_request(bool responsive) const;

 private:
  bool lost_ = false;
  bool quitting_ = false;
};

}  // namespace quillet::page
