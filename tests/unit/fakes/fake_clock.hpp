#pragma once

#include <chrono>
#include <string>
#include <utility>

#include "platform/clock.hpp"

namespace quillet::testing {

// A clock that starts at `start` and moves on by `step` at every reading; its local time is
// a fixed text, so records built with it are fully predictable.
class FakeClock final : public platform::Clock {
 public:
  explicit FakeClock(std::chrono::system_clock::time_point start, std::chrono::nanoseconds step = {},
                     std::string local_text = "2025-01-09 16:45:45")
      : next_(start), step_(step), local_text_(std::move(local_text)) {}

  [[nodiscard]] std::chrono::system_clock::time_point now() const override {
    auto moment = next_;
    next_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step_);
    return moment;
  }
  [[nodiscard]] std::string local_time_text(std::chrono::system_clock::time_point) const override {
    return local_text_;
  }

 private:
  mutable std::chrono::system_clock::time_point next_;
  std::chrono::nanoseconds step_;
  std::string local_text_;
};

inline std::chrono::system_clock::time_point at_millis(long long millis) {
  return std::chrono::system_clock::time_point(std::chrono::milliseconds(millis));
}

}  // namespace quillet::testing
