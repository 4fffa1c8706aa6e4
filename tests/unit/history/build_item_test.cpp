/*
 * Checks how a payload and a clock reading become a history record. `epoch_millis_text` is tested
 * alone for the id, then `build_history_item` is run with a fake clock, so id and time are known
 * beforehand and the derived title and counts can be compared exactly.
 */
#include "history/build_item.hpp"

#include <gtest/gtest.h>

#include <string>

#include "history/line_format.hpp"
#include "records.hpp"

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
  // Part milliseconds are dropped, not rounded: 999999 ns more still gives the same id. Moments
  // before the epoch give "0", never a negative number.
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
  // The feed counts as a character, 5 + 1 + 5 = 11, and becomes a space in the title.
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
  // The title loses its outer spaces and turns `\r\n` into one space, while `char_count` takes in
  // all 2 + 1 + 2 + 1 + 2 = 8 characters.
  EXPECT_EQ(item.title, "a b");
  EXPECT_EQ(item.line_count, 2u);
  EXPECT_EQ(item.char_count, 8u);
}

}  // namespace
}  // namespace quillet::history
