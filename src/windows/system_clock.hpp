#pragma once

#include "platform/clock.hpp"

namespace quillet::win32 {

// The system clock, with local time under the time-zone rules the system has set now.
class SystemClock final : public platform::Clock {
 public:
  [[nodiscard]] std::chrono::system_clock::time_point now() const override;
  [[nodiscard]] std::string local_time_text(std::chrono::system_clock::time_point moment) const override;
};

}  // namespace quillet::win32
