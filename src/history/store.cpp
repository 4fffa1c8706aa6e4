#include "history/store.hpp"

#include <chrono>
#include <cstdint>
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

// An append that was cut off leaves the file without a final line feed; the next record must
// not be glued to that broken line, or it would be unreadable with it.
Result<bool> needs_separator(const platform::File& file) {
  auto size = file.size();
  if (!size) return fail(size.error());
  if (*size == 0) return false;
  char last = '\n';
  if (auto read = file.read_at(*size - 1, {&last, 1}); !read) return fail(read.error());
  return last != '\n';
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
  auto separate = needs_separator(**file);
  if (!separate) return fail(std::string(kSaveError) + separate.error());

  const std::string_view line = *separate ? std::string_view(record) : std::string_view(record).substr(1);
  if (auto written = (*file)->append(line); !written) return fail(std::string(kSaveError) + written.error());
  // A record answered as saved must survive a power cut.
  if (auto synced = (*file)->sync(); !synced) return fail(std::string(kSaveError) + synced.error());
  return {};
}

Result<std::vector<HistoryItem>> read_history(const platform::FileAccess& files, const std::filesystem::path& data_dir,
                                              std::size_t limit) {
  std::vector<HistoryItem> items;
  auto file = files.open_for_reading(data_dir / kHistoryFileName);
  if (!file) return fail(std::string(kReadError) + file.error());
  if (!*file) return items;
  auto size = (*file)->size();
  if (!size) return fail(std::string(kReadError) + size.error());
  if (limit == 0) return items;

  // Each line is read on its own, UTF-8 validation included: a damaged line costs only itself.
  simdjson::dom::parser parser;
  const ReadAt read_at = [&file](char* into, std::size_t length, std::uint64_t offset) -> std::optional<std::string> {
    if (auto read = (*file)->read_at(offset, {into, length}); !read) return read.error();
    return std::nullopt;
  };
  auto failed = visit_lines_backwards(read_at, *size, kMaxLineBytes, [&](std::string_view line) {
    if (auto item = decode_history_line(line, parser)) items.push_back(std::move(*item));
    return items.size() < limit;
  });
  if (failed) return fail(std::string(kReadError) + *failed);
  return items;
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

Result<std::vector<HistoryItem>> list_history(const platform::FileAccess& files,
                                              const Result<std::filesystem::path>& located_data_dir) {
  auto data_dir = resolve_data_dir(files, located_data_dir);
  if (!data_dir) return fail(data_dir.error());
  return read_history(files, *data_dir);
}

}  // namespace quillet::history
