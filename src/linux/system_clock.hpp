#pragma once

#include "platform/clock.hpp"

namespace quillet::posix {

// The system's clock and time zone rules (the TZ variable, else /etc/localtime).
class SystemClock final : public platform::Clock {
 public:
  [[nodiscard]] std::chrono::system_clock::time_point now() const override;
  [[nodiscard]] std::string local_time_text(std::chrono::system_clock::time_point moment) const override;
};

}  // namespace quillet::posix
