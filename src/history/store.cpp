#include "history/store.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <simdjson.h>

#include "history/backward_lines.hpp"
#include "history/build_item.hpp"
#include "history/line_format.hpp"

namespace quillet::history {

namespace {

constexpr std::string_view kWriteError = "无法写入历史记录: ";
constexpr std::string_view kEncodeError = "无法序列化历史记录: ";
constexpr std::string_view kSaveError = "无法保存历史记录: ";
constexpr std::string_view kReadError = "无法读取历史记录: ";

constexpr std::chrono::milliseconds kLongestLockWait{500};

// An append that was cut off (by another program, or by a power cut) leaves the file without
// a final line feed; the next record must not be glued to that broken line, or it would be
// unreadable with it.
Result<bool> needs_separator(const platform::File& file, std::uint64_t size) {
  if (size == 0) return false;
  char last = '\n';
  if (auto read = file.read_at(size - 1, {&last, 1}); !read) return fail(read.error());
  return last != '\n';
}

// After a failed append (a full disk takes part of a line, then nothing) the file is cut back
// to its length `before` it, so that a failed save leaves it byte for byte as it was. Only
// when what follows is the start of our own `line`: a line another writer appended since is
// left alone. Answers why the file could not be cut back, if it could not.
std::string cut_back(platform::File& file, std::uint64_t before, std::string_view line) {
  auto size = file.size();
  if (!size) return "; the part written stays: " + size.error();
  if (*size <= before) return {};
  if (*size - before > line.size()) return {};
  std::string written(*size - before, '\0');
  if (auto read = file.read_at(before, written); !read) return "; the part written stays: " + read.error();
  if (!line.starts_with(written)) return {};
  if (auto cut = file.truncate(before); !cut) return "; the part written stays: " + cut.error();
  return {};
}

// A mark is the file's size and a digest of the bytes just before that end: an append keeps
// both, while a file truncated, replaced or rewritten in place almost surely changes them.
constexpr std::uint64_t kMarkTailBytes = 4096;
// The most a listing reserves up front (see read_records): most listings fit, and untouched
// reserved memory costs nothing.
constexpr std::uint64_t kMostReserved = std::uint64_t{64} << 20;

struct Mark {
  std::uint64_t size = 0;
  std::uint64_t digest = 0;
};

std::string mark_text(const Mark& mark) {
  std::array<char, 16> digest{};
  const auto written = std::to_chars(digest.data(), digest.data() + digest.size(), mark.digest, 16);
  return std::to_string(mark.size) + ":" + std::string(digest.data(), written.ptr);
}

std::optional<Mark> parse_mark(std::string_view text) {
  Mark mark;
  const char* end = text.data() + text.size();
  auto [after_size, size_error] = std::from_chars(text.data(), end, mark.size);
  if (size_error != std::errc() || after_size == end || *after_size != ':') return std::nullopt;
  auto [after_digest, digest_error] = std::from_chars(after_size + 1, end, mark.digest, 16);
  if (digest_error != std::errc() || after_digest != end) return std::nullopt;
  return mark;
}

// The mark of the file's first `size` bytes, and whether they end a line.
struct Tail {
  Mark mark;
  bool ends_line = true;
};

Result<Tail> tail_of(const platform::File& file, std::uint64_t size) {
  const std::uint64_t start = size > kMarkTailBytes ? size - kMarkTailBytes : 0;
  std::string bytes(size - start, '\0');
  if (auto read = file.read_at(start, bytes); !read) return fail(read.error());
  std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char byte : bytes) digest = (digest ^ byte) * 1099511628211ull;
  return Tail{{size, digest}, bytes.empty() || bytes.back() == '\n'};
}

// Where the lines appended since `mark` start, when all that changed since is such lines.
Result<std::optional<std::uint64_t>> appended_from(const platform::File& file, std::uint64_t size, std::string_view mark) {
  const auto then = parse_mark(mark);
  if (!then || then->size > size) return std::nullopt;
  auto tail = tail_of(file, then->size);
  if (!tail) return fail(tail.error());
  // A listing that ended inside a line (a writer caught mid-append, or no final line feed)
  // read that line as it was then; it is listed afresh rather than pieced together.
  if (tail->mark.digest != then->digest || !tail->ends_line) return std::nullopt;
  return then->size;
}

// The newest `limit` readable records among the lines of the bytes from `from` to `to`, which
// start a line, newest first, as a JSON array. A line already in the encoder's form goes into
// it as stored, which costs a fraction of reading it and writing it again.
Result<std::string> read_records(const platform::File& file, std::uint64_t from, std::uint64_t to, std::size_t limit) {
  if (limit == 0) return std::string(kNoRecords);
  // Room for the whole range at once, up to a bound: grown by doubling, a listing of 50 MB
  // copied itself about as much again, and touched each copy's fresh memory too.
  std::string records;
  records.reserve(static_cast<std::size_t>(std::min(to - from, kMostReserved)) + 2);
  records.push_back('[');
  std::size_t count = 0;
  // Each line is read on its own, UTF-8 validation included: a damaged line costs only itself.
  simdjson::dom::parser parser;
  const ReadAt read_at = [&file, from](char* into, std::size_t length, std::uint64_t offset) -> std::optional<std::string> {
    if (auto read = file.read_at(from + offset, {into, length}); !read) return read.error();
    return std::nullopt;
  };
  auto failed = visit_lines_backwards(read_at, to - from, kMaxLineBytes, [&](std::string_view line) {
    const std::size_t before = records.size();
    if (count > 0) records.push_back(',');
    if (append_listed_record(records, line, parser)) {
      ++count;
    } else {
      records.resize(before);
    }
    return count < limit;
  });
  if (failed) return fail(*failed);
  records.push_back(']');
  return records;
}

std::string too_long(std::size_t line_bytes) {
  return "the record takes " + std::to_string(line_bytes) + " bytes, more than the " + std::to_string(kMaxLineBytes) +
         " bytes a line of the history file may hold";
}

}  // namespace

Result<std::filesystem::path> resolve_data_dir(const platform::FileAccess& files,
                                               const Result<std::filesystem::path>& located) {
  if (!located) return fail("无法获取数据目录: " + located.error());
  if (auto made = files.create_folders(*located); !made) return fail("无法创建数据目录: " + made.error());
  return *located;
}

Status append_history_item(const platform::FileAccess& files, const std::filesystem::path& data_dir,
                           const HistoryItem& item) {
  auto file = files.open_for_append(data_dir / kHistoryFileName);
  if (!file) return fail(std::string(kWriteError) + file.error());

  if (auto field = invalid_utf8_field(item)) {
    return fail(std::string(kEncodeError) + "the text of `" + std::string(*field) + "` is not valid UTF-8");
  }
  // Room for a line feed in front, should the file end in a cut-off line.
  std::string record = "\n";
  append_history_line(record, item);
  if (const std::size_t line_bytes = record.size() - 1; line_bytes > kMaxLineBytes) {
    return fail(std::string(kEncodeError) + too_long(line_bytes));
  }
  record += '\n';

  // Orders our own appenders (other instances of the program): while one appends, another
  // must not judge the file's end, or it would see a line half written and add a needless
  // break, or miss the break after a writer that was killed mid-line. Readers take no lock.
  // Another program may hold the lock for as long as it likes; past the bound the line goes
  // out without it, still in one append that lands whole.
  (*file)->lock_for_append(kLongestLockWait);
  (*file)->keep_private();
  auto before = (*file)->size();
  if (!before) return fail(std::string(kSaveError) + before.error());
  auto separate = needs_separator(**file, *before);
  if (!separate) return fail(std::string(kSaveError) + separate.error());

  const std::string_view line = *separate ? std::string_view(record) : std::string_view(record).substr(1);
  auto written = (*file)->append(line);
  // A record answered as saved must survive a power cut.
  if (written) written = (*file)->sync();
  if (!written) return fail(std::string(kSaveError) + written.error() + cut_back(**file, *before, line));
  return {};
}

Result<std::string> read_history(const platform::FileAccess& files, const std::filesystem::path& data_dir,
                                 std::size_t limit) {
  auto file = files.open_for_reading(data_dir / kHistoryFileName);
  if (!file) return fail(std::string(kReadError) + file.error());
  if (!*file) return std::string(kNoRecords);
  auto size = (*file)->size();
  if (!size) return fail(std::string(kReadError) + size.error());
  auto items = read_records(**file, 0, *size, limit);
  if (!items) return fail(std::string(kReadError) + items.error());
  return items;
}

Result<HistoryUpdate> read_history_since(const platform::FileAccess& files, const std::filesystem::path& data_dir,
                                         std::string_view mark, std::size_t limit) {
  auto file = files.open_for_reading(data_dir / kHistoryFileName);
  if (!file) return fail(std::string(kReadError) + file.error());
  if (!*file) return HistoryUpdate{.mark = "", .whole = true, .items = std::string(kNoRecords), .limit = limit};
  auto size = (*file)->size();
  if (!size) return fail(std::string(kReadError) + size.error());
  auto tail = tail_of(**file, *size);
  if (!tail) return fail(std::string(kReadError) + tail.error());
  auto from = appended_from(**file, *size, mark);
  if (!from) return fail(std::string(kReadError) + from.error());
  auto items = read_records(**file, from->value_or(0), *size, limit);
  if (!items) return fail(std::string(kReadError) + items.error());
  return HistoryUpdate{.mark = mark_text(tail->mark), .whole = !from->has_value(), .items = std::move(*items), .limit = limit};
}

Result<HistoryItem> save_snapshot(const platform::FileAccess& files,
                                  const Result<std::filesystem::path>& located_data_dir, const SnapshotPayload& payload,
                                  const platform::Clock& clock) {
  HistoryItem item = build_history_item(payload, clock);
  auto data_dir = resolve_data_dir(files, located_data_dir);
  if (!data_dir) return fail(data_dir.error());
  if (auto appended = append_history_item(files, *data_dir, item); !appended) return fail(appended.error());
  return item;
}

Result<std::string> list_history(const platform::FileAccess& files,
                                 const Result<std::filesystem::path>& located_data_dir) {
  auto data_dir = resolve_data_dir(files, located_data_dir);
  if (!data_dir) return fail(data_dir.error());
  return read_history(files, *data_dir);
}

Result<HistoryUpdate> list_history_since(const platform::FileAccess& files,
                                         const Result<std::filesystem::path>& located_data_dir, std::string_view mark) {
  auto data_dir = resolve_data_dir(files, located_data_dir);
  if (!data_dir) return fail(data_dir.error());
  return read_history_since(files, *data_dir, mark);
}

}  // namespace quillet::history
