#include "windows/system_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <windows.h>
#include <string>

namespace quillet::win32 {
namespace {

// The tests run in the zone of Berlin (`make windows-test` starts Wine with TZ=Europe/Berlin, from
// which Wine takes the system's zone): UTC+1 in winter, UTC+2 in summer.
TEST(WindowsClock, LocalTimeTextFollowsTheSystemsZoneInWinterAndSummer) {
  using namespace std::chrono;
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  ::GetDynamicTimeZoneInformation(&zone);
  const SystemClock clock;
  struct Case {
    sys_seconds moment;
    const char* local;
  };
  for (const Case& c : {Case{sys_days{2025y / January / 9} + 16h + 45min + 45s, "2025-01-09 17:45:45"},
                        Case{sys_days{2025y / July / 1} + 23h + 59min + 59s, "2025-07-02 01:59:59"},
                        Case{sys_days{2024y / February / 29} + 23h + 0min + 1s, "2024-03-01 00:00:01"},
                        // The last second of winter time, and summer time's first.
                        Case{sys_days{2025y / March / 30} + 0h + 59min + 59s, "2025-03-30 01:59:59"},
                        Case{sys_days{2025y / March / 30} + 1h + 0min + 0s, "2025-03-30 03:00:00"}}) {
    EXPECT_EQ(clock.local_time_text(c.moment + 999ms), c.local)
        << "at " << c.moment.time_since_epoch().count() << " in the zone with bias " << zone.Bias;
  }
}

}  // namespace
}  // namespace quillet::win32
