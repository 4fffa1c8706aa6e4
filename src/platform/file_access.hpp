#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace quillet::platform {

// One open file of the program's data. Failures carry only the system's reason: the caller
// knows which step failed and words the error.
class File {
 public:
  virtual ~File() = default;

  [[nodiscard]] virtual Result<std::uint64_t> size() const = 0;
  // Fills `buffer` with the bytes from `offset` on; fails when the file ends first.
  virtual Status read_at(std::uint64_t offset, std::span<char> buffer) const = 0;
  // Writes `data` at the end of the file as the system finds it at that moment (O_APPEND,
  // FILE_APPEND_DATA), so appenders in other processes never overwrite each other.
  virtual Status append(std::string_view data) = 0;
  // Waits for the lock that orders this file's appenders (other instances of the program),
  // held until the file is closed. Where the file system offers no locks, goes on without.
  virtual void lock_for_append() = 0;
};

// Opens files shared with other processes that read and append to them at the same time
// (on Windows: FILE_SHARE_READ | FILE_SHARE_WRITE).
class FileAccess {
 public:
  virtual ~FileAccess() = default;

  // For reading and appending; creates the file where it is missing.
  [[nodiscard]] virtual Result<std::unique_ptr<File>> open_for_append(const std::filesystem::path& path) const = 0;
  // For reading only; null when there is no file at `path`.
  [[nodiscard]] virtual Result<std::unique_ptr<File>> open_for_reading(const std::filesystem::path& path) const = 0;
};

}  // namespace quillet::platform
