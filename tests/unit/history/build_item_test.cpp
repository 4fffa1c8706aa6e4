#include "history/build_item.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "history/line_format.hpp"
#include "support.hpp"

namespace quillet::history {
namespace {

using namespace std::chrono_literals;
using std::chrono::system_clock;

struct IdCase {
  std::string name;
  system_clock::time_point moment;
  std::string id;
};

TEST(EpochMillis, WholeMillisecondsSinceTheEpoch) {
  const system_clock::time_point epoch{};
  const IdCase cases[] = {
      {"epoch", epoch, "0"},
      {"first_millisecond", epoch + 1ms, "1"},
      {"sub_millisecond_dropped", epoch + 1736412345678ms + 999999ns, "1736412345678"},
      {"before_the_epoch", epoch - 1ms, "0"},
      {"just_before_the_epoch", epoch - 1ns, "0"},
      {"long_before_the_epoch", epoch - 24h * 365 * 30, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(epoch_millis_text(c.moment), c.id) << c.name;
}

TEST(BuildItem, MakesTheDocumentedExampleLine) {
  const testing::FakeClock clock(testing::at_millis(1736412345678));
  const HistoryItem item = build_history_item({"autosave", "Hello\nworld", "", "", 0}, clock);
  EXPECT_EQ(encode_history_line(item),
            R"({"id":"1736412345678","time":"2025-01-09 16:45:45","action":"autosave","title":"Hello world",)"
            R"("line_count":2,"char_count":11,"find":"","replace":"","replace_count":0,"content":"Hello\nworld"})");
}

TEST(BuildItem, CopiesThePayloadUnchanged) {
  const testing::FakeClock clock(testing::at_millis(5));
  const SnapshotPayload payload{"no-such-action", "  a\r\nb  ", "a", "\"b\"", 18446744073709551615u};
  const HistoryItem item = build_history_item(payload, clock);
  EXPECT_EQ(item.action, payload.action);
  EXPECT_EQ(item.content, payload.content);
  EXPECT_EQ(item.find, payload.find);
  EXPECT_EQ(item.replace, payload.replace);
  EXPECT_EQ(item.replace_count, payload.replace_count);
  EXPECT_EQ(item.title, "a b");
  EXPECT_EQ(item.line_count, 2u);
  EXPECT_EQ(item.char_count, 8u);
}

// Sets TZ for the life of the object and restores what was there.
class ZoneOverride {
 public:
  explicit ZoneOverride(const char* zone) {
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
}  // namespace quillet::history
