#include "linux/system_clock.hpp"

#include <ctime>

namespace quillet::posix {

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

std::string SystemClock::local_time_text(std::chrono::system_clock::time_point moment) const {
  // Re-read the zone settings each time: a long-running program must follow a change of the
  // system's zone, as the clock on the desktop does.
  tzset();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  char text[64] = {};
  // localtime_r fails only for years beyond the range of `int`, which no system clock reaches.
  if (localtime_r(&seconds, &local) == nullptr) return {};
  const std::size_t length = std::strftime(text, sizeof text, platform::kTimeFormat, &local);
  return std::string(text, length);
}

}  // namespace quillet::posix
