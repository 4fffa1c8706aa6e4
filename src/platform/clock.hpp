#pragma once

#include <chrono>
#include <string>

namespace quillet::platform {

// How a record's local time is written (strftime).
inline constexpr const char* kTimeFormat = "%Y-%m-%d %H:%M:%S";

// The time source of new records; tests give a fixed one.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual std::chrono::system_clock::time_point now() const = 0;
  // `moment` as local time under the zone rules in force at that moment, as kTimeFormat.
  [[nodiscard]] virtual std::string local_time_text(std::chrono::system_clock::time_point moment) const = 0;
};

}  // namespace quillet::platform
