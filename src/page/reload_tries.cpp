/*
 * Decides after a page's loss whether and when it is loaded again.
 */
#include "page/reload_tries.hpp"

namespace quillet::page {

AfterLoss ReloadTries::ended(Clock::time_point now) {
  const bool right_away = !shown_ || now - loaded_at_ < kShortLife;
  shown_ = false;
  if (!right_away) {
    ends_in_a_row_ = 0;
    return {AfterLoss::Step::reload};
  }
  if (++ends_in_a_row_ > kMostReloadsInARow) return {AfterLoss::Step::give_up};
  // Counting from zero, quick ends wait 1, 2 and 3 seconds; the fourth gives up.
  return {AfterLoss::Step::reload, kReloadWaitStep * ends_in_a_row_};
}

}  // namespace quillet::page
