/*
 * Checks the system clock's local time text under fixed time zones, and that its now() agrees with
 * std::chrono. ZoneOverride changes TZ for the whole process, so each row holds one only while it
 * formats.
 */
#include "linux/system_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "fakes/fake_clock.hpp"

namespace quillet::posix {
namespace {

using std::chrono::system_clock;

// Sets TZ for the life of the object and restores what was there.
class ZoneOverride {
 public:
  explicit ZoneOverride(const char* zone) {
    // Copied before setenv(), which may invalidate the pointer getenv() returned.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", zone, 1);
  }
  ZoneOverride(const ZoneOverride&) = delete;
  ZoneOverride& operator=(const ZoneOverride&) = delete;
  ~ZoneOverride() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all; the destructor then removes the variable instead of setting
  // it to an empty text.
  std::optional<std::string> saved_;
};

struct LocalTimeCase {
  std::string name;
  const char* zone;
  long long millis;
  std::string text;
};

TEST(SystemClock, FormatsLocalTimeWithTheRulesInForce) {
  // POSIX zone strings need no zone database: UTC+8, and Central Europe with summer time.
  const char* central_europe = "CET-1CEST,M3.5.0,M10.5.0/3";
  // POSIX offsets count westwards, so CST-8 is eight hours ahead of UTC: 08:45:45 becomes
  // 16:45:45, and the 678 ms are dropped. The last row is 16:00 UTC on 31 December, midnight of
  // the new year there.
  const LocalTimeCase cases[] = {
      {"utc_plus_8", "CST-8", 1736412345678, "2025-01-09 16:45:45"},
      {"utc", "UTC0", 1736412345678, "2025-01-09 08:45:45"},
      {"winter_time", central_europe, 1705320000000, "2024-01-15 13:00:00"},  // 12:00 UTC
      {"summer_time", central_europe, 1719835200000, "2024-07-01 14:00:00"},  // 12:00 UTC
      {"day_change_and_padding", "CST-8", 1704038400000, "2024-01-01 00:00:00"},
  };
  const SystemClock clock;
  for (const auto& c : cases) {
    const ZoneOverride zone(c.zone);
    EXPECT_EQ(clock.local_time_text(testing::at_millis(c.millis)), c.text) << c.name;
  }
}

TEST(SystemClock, NowIsTheSystemTime) {
  const auto before = system_clock::now();
  const auto now = SystemClock().now();
  EXPECT_LE(before, now);
  EXPECT_LE(now, system_clock::now());
}

}  // namespace
}  // namespace quillet::posix
