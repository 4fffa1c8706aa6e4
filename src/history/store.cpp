#include "history/store.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include <simdjson.h>

#include "history/build_item.hpp"
#include "history/line_format.hpp"

namespace quillet::history {

namespace {

constexpr std::string_view kWriteError = "无法写入历史记录: ";
constexpr std::string_view kEncodeError = "无法序列化历史记录: ";
constexpr std::string_view kSaveError = "无法保存历史记录: ";
constexpr std::string_view kReadError = "无法读取历史记录: ";

// Large enough that a listing of ordinary snapshots needs a handful of reads.
constexpr std::size_t kReadBlockBytes = 256 * 1024;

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

// A line of the file as a record reader sees it: without the carriage return of a CRLF end.
std::string_view without_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Hands each line of the first `size` bytes of the file to `visit`, last line first, until
// `visit` answers false. A final line feed yields an empty last line, which no reader accepts.
Status visit_lines_backwards(const platform::File& file, std::uint64_t size,
                             const std::function<bool(std::string_view)>& visit) {
  std::string window;         // file bytes [start, start + window.size())
  std::uint64_t start = size;
  std::size_t unvisited = 0;  // window[0, unvisited) has not been handed out yet
  while (true) {
    std::size_t feed;
    while ((feed = std::string_view(window.data(), unvisited).rfind('\n')) != std::string_view::npos) {
      if (!visit(without_carriage_return(std::string_view(window).substr(feed + 1, unvisited - feed - 1)))) return {};
      unvisited = feed;
    }
    if (start == 0) {
      visit(without_carriage_return(std::string_view(window.data(), unvisited)));
      return {};
    }
    // The block read grows with a line that spans it, so a very long line is copied a
    // bounded number of times rather than once per block.
    const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(kReadBlockBytes, unvisited), start));
    std::string wider(block + unvisited, '\0');
    if (auto read = file.read_at(start - block, {wider.data(), block}); !read) return read;
    std::memcpy(wider.data() + block, window.data(), unvisited);
    window = std::move(wider);
    start -= block;
    unvisited += block;
  }
}

}  // namespace

Result<std::filesystem::path> resolve_data_dir(const Result<std::filesystem::path>& located) {
  if (!located) return fail("无法获取数据目录: " + located.error());
  std::error_code error;
  std::filesystem::create_directories(*located, error);
  if (error) return fail("无法创建数据目录: " + error.message());
  return *located;
}

Status append_history_item(const platform::FileAccess& files, const std::filesystem::path& data_dir,
                           const HistoryItem& item) {
  auto file = files.open_for_append(data_dir / kHistoryFileName);
  if (!file) return fail(std::string(kWriteError) + file.error());

  if (auto field = invalid_utf8_field(item)) {
    return fail(std::string(kEncodeError) + "the text of `" + std::string(*field) + "` is not valid UTF-8");
  }
  // Orders our own appenders (other instances of the program): while one appends, another
  // must not judge the file's end, or it would see a line half written and add a needless
  // break, or miss the break after a writer that was killed mid-line. Readers take no lock.
  (*file)->lock_for_append();
  auto separate = needs_separator(**file);
  if (!separate) return fail(std::string(kSaveError) + separate.error());

  std::string record = *separate ? "\n" : "";
  append_history_line(record, item);
  record += '\n';
  if (auto written = (*file)->append(record); !written) return fail(std::string(kSaveError) + written.error());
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
  auto visited = visit_lines_backwards(**file, *size, [&](std::string_view line) {
    if (auto item = decode_history_line(line, parser)) items.push_back(std::move(*item));
    return items.size() < limit;
  });
  if (!visited) return fail(std::string(kReadError) + visited.error());
  return items;
}

Result<HistoryItem> save_snapshot(const platform::FileAccess& files,
                                  const Result<std::filesystem::path>& located_data_dir, const SnapshotPayload& payload,
                                  const platform::Clock& clock) {
  HistoryItem item = build_history_item(payload, clock);
  auto data_dir = resolve_data_dir(located_data_dir);
  if (!data_dir) return fail(data_dir.error());
  if (auto appended = append_history_item(files, *data_dir, item); !appended) return fail(appended.error());
  return item;
}

Result<std::vector<HistoryItem>> list_history(const platform::FileAccess& files,
                                              const Result<std::filesystem::path>& located_data_dir) {
  auto data_dir = resolve_data_dir(located_data_dir);
  if (!data_dir) return fail(data_dir.error());
  return read_history(files, *data_dir);
}

}  // namespace quillet::history
