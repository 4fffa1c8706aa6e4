/*
 * Stores one text in two files that are rewritten in turn. Both saving and reading first inspect
 * the two files and compare the turn numbers in their headers: saving overwrites the lower one
 * with a number above both, reading returns the text of the higher one. No state is kept in memory
 * between calls, so the order survives a restart. A file that cannot be opened or is not whole
 * counts as having no draft.
 */
#include "history/draft.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "history/store.hpp"

namespace quillet::history {

namespace {

constexpr std::string_view kSaveError = "无法保存草稿: ";
constexpr std::string_view kReadError = "无法读取草稿: ";
// A header is two numbers and a line feed: `<turn> <length>\n`, then the text and a line feed.
constexpr std::size_t kLongestHeader = 42;

// For a file holding "7 5", a line feed, "hello" and a line feed, turn is 7, length is 5 bytes and
// text_at is 4, the offset just after the header's line feed.
struct Header {
  std::uint64_t turn = 0;
  std::uint64_t length = 0;
  std::uint64_t text_at = 0;
};

// The whole text must be digits: from_chars skips no white space, takes no sign for an unsigned
// value and reports overflow, and the end check refuses trailing characters.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The header of a draft file that is whole: its size is the header's, the text's and the final
// line feed's, and it ends with that line feed. Anything else (a write cut off, another file)
// is no draft.
std::optional<Header> whole_draft(const platform::File& file) {
  auto size = file.size();
  if (!size || *size < 4) return std::nullopt;
  // Two numbers of up to 20 digits, a space and a line feed make 42 bytes, so the header can be
  // checked without loading the text.
  std::string head(std::min<std::uint64_t>(*size, kLongestHeader), '\0');
  if (!file.read_at(0, head)) return std::nullopt;
  const std::size_t line_end = head.find('\n');
  const std::size_t space = head.find(' ');
  // A space after the line feed belongs to the text, so it cannot serve as the header's separator.
  if (line_end == std::string::npos || space == std::string::npos || space > line_end) return std::nullopt;
  const auto turn = number(std::string_view(head).substr(0, space));
  const auto length = number(std::string_view(head).substr(space + 1, line_end - space - 1));
  if (!turn || !length || *size - line_end - 2 != *length) return std::nullopt;
  char last = 0;
  if (!file.read_at(*size - 1, {&last, 1}) || last != '\n') return std::nullopt;
  return Header{*turn, *length, line_end + 1};
}

struct Slot {
  std::filesystem::path path;
  std::optional<Header> header;
};

// A file that cannot be opened gives a slot without a header, just like a spoiled one, which lets
// the first save start with no files. When asked for, the open file is handed over even if its
// header was refused, so the reader can use the file that was checked.
Slot read_slot(const platform::FileAccess& files, const std::filesystem::path& path,
               std::unique_ptr<platform::File>* opened = nullptr) {
  auto file = files.open_for_reading(path);
  if (!file || *file == nullptr) return {path, std::nullopt};
  Slot slot{path, whole_draft(**file)};
  if (opened != nullptr) *opened = std::move(*file);
  return slot;
}

// Saved turns start at 1, so 0 ranks a slot without a header below any saved draft.
std::uint64_t turn_of(const Slot& slot) { return slot.header ? slot.header->turn : 0; }

}  // namespace

Status save_draft(const platform::FileAccess& files, const Result<std::filesystem::path>& located_data_dir,
                  std::string_view text) {
  auto data_dir = resolve_data_dir(files, located_data_dir);
  if (!data_dir) return fail(data_dir.error());
  const Slot first = read_slot(files, *data_dir / kDraftFileNames[0]);
  const Slot second = read_slot(files, *data_dir / kDraftFileNames[1]);
  // The older (or spoiled) file is rewritten: the newer one stays whole until this one is.
  const bool first_is_older = !first.header || (second.header && first.header->turn < second.header->turn);
  const Slot& target = first_is_older ? first : second;
  // With turns 4 and 5, the file holding 4 is rewritten as 6, and the next save takes the one
  // holding 5. With no draft at all, the first file gets turn 1.
  const std::uint64_t turn = std::max(turn_of(first), turn_of(second)) + 1;

  // The length counts bytes, not characters, to match the file size that whole_draft compares it
  // with.
  std::string data = std::to_string(turn) + " " + std::to_string(text.size()) + "\n";
  data.reserve(data.size() + text.size() + 1);
  data.append(text).push_back('\n');
  auto file = files.open_for_append(target.path);
  if (!file) return fail(std::string(kSaveError) + file.error());
  // Emptied first so that the append starts at offset 0. From here until the write is complete,
  // only the other file can hold a whole draft.
  if (auto cut = (*file)->truncate(0); !cut) return fail(std::string(kSaveError) + cut.error());
  if (auto written = (*file)->append(data); !written) return fail(std::string(kSaveError) + written.error());
  // The next save overwrites the other file, so this one must have reached the disk before success
  // is reported.
  if (auto synced = (*file)->sync(); !synced) return fail(std::string(kSaveError) + synced.error());
  return {};
}

Result<std::string> read_draft(const platform::FileAccess& files,
                               const Result<std::filesystem::path>& located_data_dir) {
  auto data_dir = resolve_data_dir(files, located_data_dir);
  if (!data_dir) return fail(data_dir.error());
  std::unique_ptr<platform::File> first_file;
  std::unique_ptr<platform::File> second_file;
  const Slot first = read_slot(files, *data_dir / kDraftFileNames[0], &first_file);
  const Slot second = read_slot(files, *data_dir / kDraftFileNames[1], &second_file);
  // Two slots without a header tie at 0; the first is then picked, and its missing header leads to
  // the empty answer.
  const bool first_is_newer = turn_of(first) >= turn_of(second);
  const Slot& newest = first_is_newer ? first : second;
  if (!newest.header) return std::string();
  // The pointer is set here, since a slot has a header only if its file was opened.
  const platform::File& file = first_is_newer ? *first_file : *second_file;
  std::string text(newest.header->length, '\0');
  if (auto read = file.read_at(newest.header->text_at, text); !read) return fail(std::string(kReadError) + read.error());
  return text;
}

}  // namespace quillet::history
