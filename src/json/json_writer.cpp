/*
 * Writes text as JSON string literals, copying stretches that need no escape as whole runs and
 * stopping only at bytes that do.
 */
#include "json/json_writer.hpp"

namespace quillet::json {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The short escape for a character, or nothing when it is written another way.
std::string_view short_escape(char c) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: return {};
  }
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t clean_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The unsigned comparison lets the bytes of non-ASCII text, 0x80 and up, pass unescaped.
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(text, clean_from, i - clean_from);
    clean_from = i + 1;
    if (auto escape = short_escape(text[i]); !escape.empty()) {
      out.append(escape);
    } else {
      out.append("\\u00");
      out.push_back(kHexDigits[byte >> 4]);
      out.push_back(kHexDigits[byte & 0xF]);
    }
  }
  // Copies the run after the last escape; when the text ends in one, clean_from equals its size
  // and this adds nothing.
  out.append(text, clean_from);
  out.push_back('"');
}

std::string quoted(std::string_view text) {
  std::string out;
  append_string(out, text);
  return out;
}

}  // namespace quillet::json
