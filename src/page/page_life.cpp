/*
 * Keeps a page's loss and its quit as two flags, and derives from them whether to reload and how
 * to treat a close.
 */
#include "page/page_life.hpp"

namespace quillet::page {

namespace {

// The query mark the page looks for.
constexpr std::string_view kRestartedMark = "restarted";

}  // namespace

std::string restarted_address(std::string_view entry_address) {
  return std::string(entry_address) + "?" + std::string(kRestartedMark);
}

bool PageLife::process_ended() {
  // Read before it is set, so a second end without loaded() in between answers false.
  const bool again = lost_;
  lost_ = true;
  return !quitting_ && !again;
}

bool PageLife::start_quit() {
  if (quitting_) return false;
  quitting_ = true;
  return true;
}

CloseStep PageLife::on_close_request(bool responsive) const {
  if (quitting_) return CloseStep::ignore;
  if (lost_) return CloseStep::quit;
  if (!responsive) return CloseStep::ask_natively;
  return CloseStep::ask_the_page;
}

}  // namespace quillet::page
