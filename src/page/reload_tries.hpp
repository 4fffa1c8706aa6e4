#pragma once

#include <chrono>

namespace quillet::page {

// How many times in a row a page that ends right away is loaded once more, and how much
// longer each try waits than the one before: a page that cannot start must not be started for
// ever, nor at once again, while one that ended by mischance comes back.
inline constexpr int kMostReloadsInARow = 3;
inline constexpr std::chrono::milliseconds kReloadWaitStep{1000};
// A page that ends within this long of being shown ended right away, as one that ends before.
inline constexpr std::chrono::milliseconds kShortLife{5000};

// What a page host does once the engine's process showing the page ended (not in a quit).
struct AfterLoss {
  enum class Step {
    reload,   // the page is loaded again after `wait`
    give_up,  // the page ended right away too often: the window says so
  };
  Step step = Step::reload;
  std::chrono::milliseconds wait{0};
};

// The tries at showing a page whose engine process keeps ending.
class ReloadTries {
 public:
  using Clock = std::chrono::steady_clock;

  // `ends_in_a_row`: how many times in a row the page had ended before these tries began (in
  // an earlier run of the program that ended with it).
  explicit ReloadTries(int ends_in_a_row = 0) : ends_in_a_row_(ends_in_a_row) {}

  // The page (again) finished loading.
  void loaded(Clock::time_point now = Clock::now()) {
    shown_ = true;
    loaded_at_ = now;
  }
  // The page's process ended. A page shown for a while is loaded again at once; one that
  // ended right away (before it was back, or within kShortLife of it), after a wait that
  // grows with each such end in a row, and no more after kMostReloadsInARow of them.
  AfterLoss ended(Clock::time_point now = Clock::now());
  // The user asks for the page once more after it was given up: the tries start afresh.
  void try_again() { ends_in_a_row_ = 0; }
  [[nodiscard]] int ends_in_a_row() const { return ends_in_a_row_; }

 private:
  int ends_in_a_row_ = 0;
  // Whether the page is shown (loaded since it last ended), and since when.
  bool shown_ = false;
  Clock::time_point loaded_at_{};
};

}  // namespace quillet::page
