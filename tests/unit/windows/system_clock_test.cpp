#include "windows/system_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>

namespace quillet::win32 {
namespace {

// The C runtime's own reading of the same moment in the same zone, as a second witness.
std::string runtime_local_text(std::time_t seconds) {
  std::tm local{};
  if (::localtime_s(&local, &seconds) != 0) return "no local time";
  char text[64] = {};
  return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local));
}

TEST(WindowsClock, LocalTimeTextAgreesWithTheRuntimeInWinterAndSummer) {
  using namespace std::chrono;
  const SystemClock clock;
  for (const sys_seconds moment : {sys_days{2025y / January / 9} + 16h + 45min + 45s,
                                   sys_days{2025y / July / 1} + 23h + 59min + 59s,
                                   sys_days{2024y / February / 29} + 0h + 0min + 1s}) {
    EXPECT_EQ(clock.local_time_text(moment + 999ms), runtime_local_text(system_clock::to_time_t(moment)))
        << "at " << moment.time_since_epoch().count();
  }
}

}  // namespace
}  // namespace quillet::win32
