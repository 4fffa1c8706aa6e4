/*
 * Fixes the text form of a history record in both directions. The encoder has exactly one way to
 * write a record, while the decoder also accepts other spellings of it, such as extra white space,
 * another key order or a ten-element array. Between the two stand the canonical check, which tells
 * whether a line is already in the encoder's form, and `append_listed_record`, which rewrites a
 * readable line into that form. Most cases are made by changing one piece of a good line, so a
 * wrong answer points to that piece; a round trip over random records closes the file.
 */
#include "history/line_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "records.hpp"

namespace quillet::history {
namespace {

using testing::utf8;

// In these raw strings `\n` is a backslash and a letter, as stored in the file, so the record
// stays on one line.
const std::string kExampleLine =
    R"({"id":"1736412345678","time":"2025-01-09 16:45:45","action":"autosave","title":"Hello world",)"
    R"("line_count":2,"char_count":11,"find":"","replace":"","replace_count":0,"content":"Hello\nworld"})";

// Must match `kExampleLine` field by field: the encoder test compares the two one way and the
// decoder tests the other.
HistoryItem example_item() {
  return {"1736412345678", "2025-01-09 16:45:45", "autosave", "Hello world", 2, 11, "", "", 0, "Hello\nworld"};
}

TEST(EncodeLine, WritesTheExactLineFormat) { EXPECT_EQ(encode_history_line(example_item()), kExampleLine); }

struct EscapeCase {
  std::string name;
  std::string text;
  std::string written;
};

TEST(EncodeLine, EscapesExactlyAsTheFormatFixes) {
  const EscapeCase cases[] = {
      {"quotation_mark", "\"", R"(\")"},
      {"reverse_solidus", "\\", R"(\\)"},
      {"backspace", "\b", R"(\b)"},
      {"tab", "\t", R"(\t)"},
      {"line_feed", "\n", R"(\n)"},
      {"form_feed", "\f", R"(\f)"},
      {"carriage_return", "\r", R"(\r)"},
      {"nul", std::string(1, '\0'), R"(\u0000)"},
      {"vertical_tab", "\v", R"(\u000b)"},
      {"unit_separator_lowercase_hex", "\x1f", R"(\u001f)"},
      {"escape", "\x1b", R"(\u001b)"},
      {"solidus_as_is", "/", "/"},
      {"delete_as_is", "\x7f", "\x7f"},
      {"next_line_as_is", utf8(0x85), utf8(0x85)},
      {"non_ascii_as_is", "é日" + utf8(0x1F600), "é日" + utf8(0x1F600)},
  };
  for (const auto& c : cases) {
    HistoryItem item = example_item();
    // The angle brackets mark both ends of the text, so the search below finds it only when
    // nothing was added or lost around the escape. A tab, for example, must give
    // `"content":"<\t>"}`, which also shows that content is the last key.
    item.content = "<" + c.text + ">";
    const std::string line = encode_history_line(item);
    EXPECT_NE(line.find(R"("content":"<)" + c.written + R"(>"})"), std::string::npos) << c.name << ": " << line;
    EXPECT_EQ(decode_history_line(line), item) << c.name;
  }
}

TEST(EncodeLine, NoControlCharacterStaysRaw) {
  HistoryItem item = example_item();
  for (char c = 0; c < 0x20; ++c) item.title += c;
  // Four texts carry the control characters, so an escape missed in just one of these fields is
  // caught too.
  item.find = item.replace = item.content = item.title;
  const std::string line = encode_history_line(item);
  // Plain `char` may be signed, and a byte from 0x80 up would then compare as negative; the cast
  // avoids that.
  for (char c : line) ASSERT_GE(static_cast<unsigned char>(c), 0x20) << line;
  EXPECT_EQ(decode_history_line(line), item);
}

// A line is listed as stored only when it is what the encoder writes for what it reads as.
struct CanonicalCase {
  std::string name;
  std::string line;
  bool canonical;
};

// Changes the first place where `from` occurs. `from` must be in the line: otherwise `find` gives
// `npos` and `replace` throws `std::out_of_range`, so a case cannot silently test an unchanged
// line.
std::string with_replaced(std::string line, std::string_view from, std::string_view to) {
  return line.replace(line.find(from), from.size(), to);
}

TEST(CanonicalLine, IsTheEncodersOwnFormAndNoOther) {
  HistoryItem every_escape = example_item();
  for (char c = 0; c < 0x20; ++c) every_escape.content += c;
  every_escape.content += "\"\\/\x7f" + utf8(0x85) + "é日" + utf8(0x1F600);
  HistoryItem extreme_counts = example_item();
  extreme_counts.line_count = 0;
  // The largest count that fits, 18446744073709551615. The case "count_past_64_bits" raises its
  // last digit by one, which no longer fits.
  extreme_counts.char_count = std::numeric_limits<std::uint64_t>::max();
  const std::string simple = encode_history_line(testing::item_with("a/b"));
  const CanonicalCase cases[] = {
      {"example", kExampleLine, true},
      {"every_escape", encode_history_line(every_escape), true},
      {"extreme_counts", encode_history_line(extreme_counts), true},
      {"space_after_a_colon", with_replaced(simple, R"("id":)", R"("id": )"), false},
      {"space_around", " " + simple, false},
      {"keys_in_another_order", with_replaced(simple, R"("find":"","replace":"")", R"("replace":"","find":"")"), false},
      {"escaped_solidus", with_replaced(simple, "a/b", R"(a\/b)"), false},
      {"escaped_letter", with_replaced(simple, "a/b", R"(\u0061/b)"), false},
      {"long_form_of_a_short_escape", with_replaced(kExampleLine, R"(Hello\nworld)", R"(Hello\u000aworld)"), false},
      {"uppercase_hex", with_replaced(encode_history_line(every_escape), R"(\u001f)", R"(\u001F)"), false},
      {"escaped_non_ascii", with_replaced(simple, "a/b", R"(\u00e9)"), false},
      {"leading_zero", with_replaced(simple, R"("line_count":1)", R"("line_count":01)"), false},
      {"fraction", with_replaced(simple, R"("line_count":1)", R"("line_count":1.0)"), false},
      {"count_past_64_bits", with_replaced(encode_history_line(extreme_counts), "18446744073709551615", "18446744073709551616"),
       false},
      {"negative_count", with_replaced(simple, R"("line_count":1)", R"("line_count":-1)"), false},
      {"another_key_after", with_replaced(simple, R"("a/b"})", R"("a/b","more":1})"), false},
      {"array_form", R"(["1736412345678","2025-01-09 16:45:45","manual","a",1,1,"","",0,"a"])", false},
      {"carriage_return_after", simple + "\r", false},
      {"byte_order_mark", "\xEF\xBB\xBF" + simple, false},
      {"invalid_utf8", with_replaced(simple, "a/b", "a\xff"), false},
      {"raw_control_character", with_replaced(simple, "a/b", "a\tb"), false},
      {"cut_off", simple.substr(0, simple.size() - 5), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_canonical_history_line(c.line), c.canonical) << c.name << ": " << c.line;
    const auto read = decode_history_line(c.line);
    // Checks the table itself against the definition: a canonical line must decode and encode back
    // to the same bytes. The array form decodes but comes back as an object, so it is not
    // canonical; a line that does not decode stops at `read` and is never dereferenced.
    EXPECT_EQ(c.canonical, read && encode_history_line(*read) == c.line) << c.name;
  }
}

TEST(AppendListedRecord, WritesEachReadableLineAsTheEncoderWould) {
  const std::string canonical = encode_history_line(example_item());
  const std::string spaced = with_replaced(canonical, R"("id":)", R"( "id" : )");
  simdjson::dom::parser parser;
  // The same record in three spellings, the last with two spaces before and a carriage return
  // after; the output must be the canonical bytes for each.
  for (const std::string& line : {canonical, spaced, std::string(R"(  )") + canonical + "\r"}) {
    // Starting from "[" shows that the record is added to what `out` already holds and does not
    // replace it.
    std::string out = "[";
    EXPECT_TRUE(append_listed_record(out, line, parser)) << line;
    EXPECT_EQ(out, "[" + canonical) << line;
  }
  std::string out = "[";
  // Without its opening brace the line is unreadable. `out` must then be left as it was, since
  // half a record would spoil the list being built.
  EXPECT_FALSE(append_listed_record(out, canonical.substr(1), parser));
  EXPECT_EQ(out, "[");
}

TEST(InvalidUtf8Field, NamesTheFirstBrokenText) {
  HistoryItem item = example_item();
  EXPECT_EQ(invalid_utf8_field(item), std::nullopt);
  // A lead byte without its continuation byte; 0xff below never occurs in UTF-8. Both fields are
  // broken, and the answer must be the one that comes first in the record.
  item.replace = "\xc3";
  item.content = "\xff";
  EXPECT_EQ(invalid_utf8_field(item), "replace");
}

// A line derived from the example by replacing one piece of it.
std::string example_with(const std::string& from, const std::string& to) {
  std::string line = kExampleLine;
  // Only the first occurrence changes. "Hello world" with a space occurs in the title alone,
  // because the content has `\n` between the words. A missing `from` throws here, as in
  // `with_replaced`.
  line.replace(line.find(from), from.size(), to);
  return line;
}

struct DecodeCase {
  std::string name;
  std::string line;
  bool readable;
};

TEST(DecodeLine, ReadsOnlyWellFormedRecords) {
  // An array has no keys, so the position alone says which field a value is; the order is that of
  // the keys in `kExampleLine`.
  const std::string array_form =
      R"(["1736412345678","2025-01-09 16:45:45","autosave","Hello world",2,11,"","",0,"Hello\nworld"])";
  // Spelling may vary, values may not. White space, a trailing `\r`, unknown keys and another key
  // order are accepted, but a count must be written as a plain integer: `2.0` and `2e0` are
  // refused although they equal 2. A repeated key is refused even when both values agree.
  const DecodeCase cases[] = {
      {"example", kExampleLine, true},
      {"carriage_return_at_end", kExampleLine + "\r", true},
      {"white_space_around", " \t" + kExampleLine + " \t\r", true},
      {"extra_key_ignored", example_with(R"("id")", R"("note":{"any":[1,null]},"id")"), true},
      {"keys_in_another_order",
       R"({"content":"Hello\nworld","replace_count":0,"replace":"","find":"","char_count":11,"line_count":2,)"
       R"("title":"Hello world","action":"autosave","time":"2025-01-09 16:45:45","id":"1736412345678"})",
       true},
      {"missing_id", example_with(R"("id":"1736412345678",)", ""), false},
      {"array_of_ten", array_form, true},
      {"empty", "", false},
      {"spaces", "   ", false},
      {"cut_off", kExampleLine.substr(0, 60), false},
      {"missing_find", example_with(R"("find":"",)", ""), false},
      {"repeated_key", example_with(R"("find":"",)", R"("find":"","find":"",)"), false},
      {"repeated_key_same_value_elsewhere", example_with(R"("id")", R"("content":"x","id")"), false},
      {"count_negative", example_with(R"("line_count":2)", R"("line_count":-1)"), false},
      {"count_fraction", example_with(R"("line_count":2)", R"("line_count":2.5)"), false},
      {"count_whole_fraction", example_with(R"("line_count":2)", R"("line_count":2.0)"), false},
      {"count_exponent", example_with(R"("line_count":2)", R"("line_count":2e0)"), false},
      {"count_as_string", example_with(R"("line_count":2)", R"("line_count":"3")"), false},
      {"count_two_to_the_64", example_with(R"("line_count":2)", R"("line_count":18446744073709551616)"), false},
      {"count_null", example_with(R"("line_count":2)", R"("line_count":null)"), false},
      {"text_null", example_with(R"("find":"")", R"("find":null)"), false},
      {"text_as_number", example_with(R"("id":"1736412345678")", R"("id":1736412345678)"), false},
      {"trailing_garbage", kExampleLine + "x", false},
      {"two_values", kExampleLine + " {}", false},
      {"byte_order_mark", "\xef\xbb\xbf" + kExampleLine, false},
      {"invalid_utf8_in_text", example_with("Hello world", "Hello \xff world"), false},
      {"raw_line_feed_in_text", example_with(R"(Hello\nworld)", "Hello\nworld"), false},
      {"array_of_nine", R"(["1","t","a","t",1,1,"","",0])", false},
      {"array_of_eleven", array_form.substr(0, array_form.size() - 1) + R"(,"x"])", false},
      {"array_out_of_order", R"(["1","t","a","t","","",1,1,0,"c"])", false},
      {"not_a_record", R"("Hello")", false},
  };
  for (const auto& c : cases) {
    const auto item = decode_history_line(c.line);
    // Stops the test on a mismatch, because the comparison below dereferences `item`.
    ASSERT_EQ(item.has_value(), c.readable) << c.name << ": " << c.line;
    if (c.readable) {
      EXPECT_EQ(*item, example_item()) << c.name;
    }
  }
}

TEST(DecodeLine, KeepsStoredFactsAndLargestCount) {
  // The counts contradict the content on purpose: "Hello\nworld" has 11 characters, yet the line
  // says 0.
  const std::string line = example_with(R"("line_count":2,"char_count":11)",
                                        R"("line_count":18446744073709551615,"char_count":0)");
  const auto read = decode_history_line(line);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->line_count, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(read->char_count, 0u) << "stored counts are taken as they are, not recomputed";
}

struct PayloadCase {
  std::string name;
  std::string json;
  bool accepted;
};

TEST(DecodePayload, AcceptsOnlyTheFiveFields) {
  // Its content "b b" differs from find and replace, and those from each other, so two texts read
  // into each other's place would show.
  const SnapshotPayload expected{"replace", "b b", "a", "b", 2};
  const PayloadCase cases[] = {
      {"object", R"({"action":"replace","content":"b b","find":"a","replace":"b","replace_count":2})", true},
      {"other_order_and_extra_key",
       R"({"replace_count":2,"extra":[],"replace":"b","find":"a","content":"b b","action":"replace"})", true},
      {"array_of_five", R"(["replace","b b","a","b",2])", true},
      {"missing_replace_count", R"({"action":"replace","content":"b b","find":"a","replace":"b"})", false},
      {"repeated_key", R"({"action":"replace","content":"b b","find":"a","replace":"b","replace_count":2,"find":"a"})",
       false},
      {"null_text", R"({"action":null,"content":"b b","find":"a","replace":"b","replace_count":2})", false},
      {"negative_count", R"({"action":"replace","content":"b b","find":"a","replace":"b","replace_count":-1})", false},
      {"fraction_count", R"({"action":"replace","content":"b b","find":"a","replace":"b","replace_count":2.5})", false},
      {"string_count", R"({"action":"replace","content":"b b","find":"a","replace":"b","replace_count":"2"})", false},
      {"array_of_four", R"(["replace","b b","a","b"])", false},
      {"array_of_six", R"(["replace","b b","a","b",2,2])", false},
      {"string", R"("replace")", false},
  };
  simdjson::dom::parser parser;
  for (const auto& c : cases) {
    simdjson::dom::element value;
    // Each case must be valid JSON, so a refusal further down comes from the payload decoder and
    // not from the parser. The element refers to memory of `parser` and is valid only until the
    // next parse, so it has to be decoded within the same round.
    ASSERT_EQ(parser.parse(c.json).get(value), simdjson::SUCCESS) << c.name;
    const auto payload = decode_snapshot_payload(value);
    ASSERT_EQ(payload.has_value(), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(*payload, expected) << c.name;
    }
  }
}

// Random text from every part of Unicode, control characters included.
std::string random_text(std::mt19937_64& random) {
  std::uniform_int_distribution<int> length(0, 40);
  // Picks the range first and the character second. Drawn evenly over all of Unicode, the 32
  // control characters would hardly ever turn up.
  std::uniform_int_distribution<int> kind(0, 4);
  std::string text;
  for (int n = length(random); n > 0; --n) {
    char32_t c = 0;
    switch (kind(random)) {
      case 0: c = std::uniform_int_distribution<char32_t>(0, 0x1F)(random); break;
      case 1: c = std::uniform_int_distribution<char32_t>(0x20, 0x7F)(random); break;
      // This range and the next leave out 0xD800 to 0xDFFF, the surrogates, which have no valid
      // UTF-8 form and would make the record unreadable.
      case 2: c = std::uniform_int_distribution<char32_t>(0x80, 0xD7FF)(random); break;
      case 3: c = std::uniform_int_distribution<char32_t>(0xE000, 0xFFFF)(random); break;
      default: c = std::uniform_int_distribution<char32_t>(0x10000, 0x10FFFF)(random); break;
    }
    text += utf8(c);
  }
  return text;
}

TEST(LineRoundTrip, RandomRecordsReadBackIdentically) {
  std::mt19937_64 random(20250109);
  // Without arguments the distribution covers 0 up to the largest 64-bit value.
  std::uniform_int_distribution<std::uint64_t> any_count;
  simdjson::dom::parser parser;
  for (int i = 0; i < 3000; ++i) {
    // Zero and the largest count are forced in at every seventh and every fifth record, since
    // random draws would practically never hit them. The braces evaluate their values from left to
    // right, so the draws happen in field order; parentheses would not promise that.
    const HistoryItem item{random_text(random), random_text(random), random_text(random), random_text(random),
                           any_count(random),   i % 7 == 0 ? 0 : any_count(random),
                           random_text(random), random_text(random),
                           i % 5 == 0 ? std::numeric_limits<std::uint64_t>::max() : any_count(random),
                           random_text(random)};
    const std::string line = encode_history_line(item);
    simdjson::dom::element ignored;
    // A check independent of our own decoder: the line must be JSON to the library as well.
    // `ignored` is not used later, which matters because the decoding below reuses the parser.
    ASSERT_EQ(parser.parse(line).get(ignored), simdjson::SUCCESS) << line;
    // Records are separated by line feeds, so a raw one inside would split the record in two.
    ASSERT_EQ(line.find('\n'), std::string::npos) << line;
    const auto read = decode_history_line(line, parser);
    ASSERT_TRUE(read.has_value()) << line;
    ASSERT_EQ(*read, item) << line;
  }
}

}  // namespace
}  // namespace quillet::history
