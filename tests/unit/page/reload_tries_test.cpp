/*
 * Checks how often, and after what wait, a page that keeps ending is loaded again. Time is
 * simulated: Tries carries a clock value that only the `later` step moves, so nothing sleeps and
 * two steps without it happen at the same instant. after() replays a history, and the test then
 * asks about one more end.
 */
#include "page/reload_tries.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillet::page {
namespace {

// Steps of a page's life; `later` lets the page be shown for longer than one that ends right away.
enum class Step { loaded, ended, later };

using Clock = ReloadTries::Clock;
using std::chrono::milliseconds;

struct Tries {
  ReloadTries tries;
  Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
};

Tries after(const std::vector<Step>& steps) {
  Tries at;
  for (const Step step : steps) {
    if (step == Step::loaded) at.tries.loaded(at.now);
    if (step == Step::ended) at.tries.ended(at.now);
    // Exactly kShortLife, so a page that lived just that long already counts as shown for a while.
    if (step == Step::later) at.now += kShortLife;
  }
  return at;
}

// Takes the first list by value, so that a shared history such as `shown` can be extended for many
// rows without changing.
std::vector<Step> then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

TEST(ReloadTries, APageThatEndsRightAwayIsTriedAfterGrowingWaitsAFewTimes) {
  using Next = AfterLoss::Step;
  const std::vector<Step> shown = {Step::loaded, Step::later};
  // The histories below are written out for three tries; another limit needs other rows.
  static_assert(kMostReloadsInARow == 3);
  // Ended right away as often as it is tried: before it was back, and just after.
  const std::vector<Step> tried_out = then(shown, {Step::ended, Step::ended, Step::loaded, Step::ended, Step::ended});
  struct Case {
    const char* name;
    std::vector<Step> before;
    Next step;  // what the next end answers
    milliseconds wait;
  };
  const Case cases[] = {
      {"a page shown for a while", shown, Next::reload, milliseconds(0)},
      {"before it was first shown", {}, Next::reload, kReloadWaitStep},
      {"just after it was first shown", {Step::loaded}, Next::reload, kReloadWaitStep},
      {"again before it was back", then(shown, {Step::ended}), Next::reload, kReloadWaitStep},
      {"again just after it was back", then(shown, {Step::ended, Step::loaded}), Next::reload, kReloadWaitStep},
      {"a third time right away", then(shown, {Step::ended, Step::ended, Step::ended}), Next::reload,
       kReloadWaitStep * 3},
      {"once more than it is tried", tried_out, Next::give_up, milliseconds(0)},
      {"back for a while after the tries", then(tried_out, shown), Next::reload, milliseconds(0)},
  };
  for (const auto& c : cases) {
    Tries at = after(c.before);
    // ended() counts the loss as it answers, so it is called once and both parts of the answer are
    // kept.
    const AfterLoss next = at.tries.ended(at.now);
    EXPECT_EQ(next.step, c.step) << c.name;
    EXPECT_EQ(next.wait, c.wait) << c.name;
  }
}

TEST(ReloadTries, StartAfreshWhenAskedAfterGivingUp) {
  Tries at = after({Step::loaded, Step::later, Step::ended});
  for (int i = 0; i < kMostReloadsInARow; ++i) ASSERT_EQ(at.tries.ended(at.now).step, AfterLoss::Step::reload);
  ASSERT_EQ(at.tries.ended(at.now).step, AfterLoss::Step::give_up);
  at.tries.try_again();
  // The count is reset but the page has not been shown since, so this end waits one step, not
  // zero.
  EXPECT_EQ(at.tries.ended(at.now).wait, kReloadWaitStep);
}

}  // namespace
}  // namespace quillet::page
