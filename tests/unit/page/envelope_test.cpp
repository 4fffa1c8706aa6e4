/*
 * Checks the text frames exchanged between page and host. Incoming frames are a kind letter, a
 * decimal id, a colon and a body, and read_web_message() must refuse anything else. Outgoing
 * answers and events are JSON, compared as text where short and otherwise parsed with simdjson to
 * see what the page would get.
 */
#include "page/envelope.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <optional>
#include <string>

namespace quillet::page {
namespace {

TEST(ReadWebMessage, ReadsTheKindIdAndBodyOfACall) {
  struct Case {
    const char* frame;
    // Empty for a frame that must be refused; id and body are then not looked at.
    std::optional<CallKind> kind;
    std::uint64_t id;
    const char* body;
  };
  // Only the first colon separates, so "c1:a:b" has the body "a:b". The id takes the full 64-bit
  // range: 18446744073709551615 is read, and one more is refused instead of wrapping to 0.
  const Case cases[] = {
      {R"(c7:{"cmd":"list_history","args":{}})", CallKind::command, 7, R"({"cmd":"list_history","args":{}})"},
      {"s12:read-clipboard-text", CallKind::service, 12, "read-clipboard-text"},
      {"d3:", CallKind::event_done, 3, ""},
      {"c18446744073709551615:{}", CallKind::command, 18446744073709551615ULL, "{}"},
      {"c1:", CallKind::command, 1, ""},
      {"c1:a:b", CallKind::command, 1, "a:b"},
      {"x1:{}", std::nullopt, 0, ""},
      {"c:{}", std::nullopt, 0, ""},
      {"c-1:{}", std::nullopt, 0, ""},
      {"c1x:{}", std::nullopt, 0, ""},
      {"c18446744073709551616:{}", std::nullopt, 0, ""},
      {"c12", std::nullopt, 0, ""},
      {"", std::nullopt, 0, ""},
  };
  for (const auto& c : cases) {
    auto message = read_web_message(c.frame);
    ASSERT_EQ(message.has_value(), c.kind.has_value()) << c.frame;
    // The assertion above has matched both sides, so past this point c.kind holds a value too.
    if (!message) continue;
    EXPECT_EQ(message->kind, *c.kind) << c.frame;
    EXPECT_EQ(message->id, c.id) << c.frame;
    EXPECT_EQ(message->body, c.body) << c.frame;
  }
}

TEST(AnswerEnvelope, CarriesTheResultAsAValueAndAnErrorAsAText) {
  // Shared by both answers: parsing the second one invalidates the elements of the first, so the
  // checks on the first must come before it.
  simdjson::dom::parser parser;
  const std::string ok = answer_envelope(3, std::string(R"([{"id":"a","content":"x\"y"}])"));
  simdjson::dom::element parsed;
  ASSERT_EQ(parser.parse(ok).get(parsed), simdjson::SUCCESS) << ok;
  EXPECT_EQ(parsed["id"].get_uint64().value(), 3u);
  EXPECT_TRUE(parsed["ok"].is_array()) << "a value, not a text to parse again: " << ok;
  EXPECT_EQ(std::string_view(parsed["ok"].at(0)["content"].get_string().value()), "x\"y");
  EXPECT_EQ(answer_envelope(4, std::string("null")), R"({"id":4,"ok":null})");

  const std::string error = answer_envelope(5, fail("无法读取历史记录: \"x\"\n"));
  ASSERT_EQ(parser.parse(error).get(parsed), simdjson::SUCCESS) << error;
  EXPECT_EQ(std::string_view(parsed["error"].get_string().value()), "无法读取历史记录: \"x\"\n");
  EXPECT_EQ(parsed["ok"].error(), simdjson::NO_SUCH_FIELD);
}

TEST(EventEnvelope, NamesTheEventAndTheAnswerItAsksFor) {
  EXPECT_EQ(event_envelope("dock-collapsed"), R"({"event":"dock-collapsed"})");
  EXPECT_EQ(event_envelope("quitting", 7), R"({"event":"quitting","ask":7})");
}

TEST(OversizedAnswer, GivesTheSizeAndTheLimitInMiB) {
  // The size is 3 MiB and 5 bytes, as the shift binds before the bitwise or; the text rounds it
  // down to whole MiB.
  EXPECT_EQ(oversized_answer(3u << 20 | 5, 2u << 20), "bridge: the answer is too large for the page: 3 MiB, more than 2 MiB");
}

}  // namespace
}  // namespace quillet::page
