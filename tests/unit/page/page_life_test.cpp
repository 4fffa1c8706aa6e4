/*
 * Checks the state kept about a page: whether it is there, and whether a quit has begun. Each
 * table row replays a list of steps through after() on a new PageLife, then makes one more call
 * and checks its answer. That call may change the state itself, so a row never shares its object
 * with another.
 */
#include "page/page_life.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillet::page {
namespace {

// Steps of a page's life, and what a close request does after them.
enum class Step { loaded, process_ended, quit };

// Replays the steps in order and drops what process_ended() and start_quit() answer; only the
// state they leave behind matters to the callers.
PageLife after(const std::vector<Step>& steps) {
  PageLife life;
  for (const Step step : steps) {
    if (step == Step::loaded) life.loaded();
    if (step == Step::process_ended) life.process_ended();
    if (step == Step::quit) life.start_quit();
  }
  return life;
}

TEST(PageLife, ReloadsALostPageOnceAndNeverDuringAQuit) {
  struct Case {
    const char* name;
    std::vector<Step> before;
    bool reloads;  // what the next process_ended() answers
  };
  // A reload is granted once per loss: after loaded, the first process_ended() answers true and a
  // second one false, until loaded() comes again. A quit withholds it altogether.
  const Case cases[] = {
      {"a shown page", {Step::loaded}, true},
      {"lost again before it was back", {Step::loaded, Step::process_ended}, false},
      {"back, then lost again", {Step::loaded, Step::process_ended, Step::loaded}, true},
      {"during a quit", {Step::loaded, Step::quit}, false},
  };
  for (const auto& c : cases) {
    PageLife life = after(c.before);
    EXPECT_EQ(life.process_ended(), c.reloads) << c.name;
    // The page counts as lost even when no reload is granted.
    EXPECT_TRUE(life.lost()) << c.name;
  }
}

TEST(PageLife, QuitsOnce) {
  PageLife life;
  EXPECT_FALSE(life.quitting());
  EXPECT_TRUE(life.start_quit());
  EXPECT_TRUE(life.quitting());
  EXPECT_FALSE(life.start_quit()) << "a second request finds the quit under way";
}

TEST(PageLife, AClosedWindowWithoutAPageQuitsAndABusyOneAsksNatively) {
  struct Case {
    const char* name;
    std::vector<Step> before;
    bool responsive;
    CloseStep step;
  };
  // The rows fix an order of precedence. A quit under way wins over everything, then a missing
  // page, and only then does responsiveness count: without a page the answer is quit whether or
  // not the process responds.
  const Case cases[] = {
      {"a shown page", {Step::loaded}, true, CloseStep::ask_the_page},
      {"a page that does not respond", {Step::loaded}, false, CloseStep::ask_natively},
      {"no page", {Step::loaded, Step::process_ended}, true, CloseStep::quit},
      {"no page, the process not answering either", {Step::loaded, Step::process_ended}, false, CloseStep::quit},
      {"the page back", {Step::process_ended, Step::loaded}, true, CloseStep::ask_the_page},
      {"a quit under way", {Step::loaded, Step::quit}, true, CloseStep::ignore},
      {"a quit under way without a page", {Step::process_ended, Step::quit}, true, CloseStep::ignore},
  };
  for (const auto& c : cases) {
    PageLife life = after(c.before);
    EXPECT_EQ(life.on_close_request(c.responsive), c.step) << c.name;
  }
}

}  // namespace
}  // namespace quillet::page
