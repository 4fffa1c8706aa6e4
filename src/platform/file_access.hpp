#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace quillet::platform {

// One open file of the program's data: always a regular file. No call waits on another
// program beyond the bound it is given. Failures carry only the system's reason: the caller
// knows which step failed and words the error.
class File {
 public:
  virtual ~File() = default;

  [[nodiscard]] virtual Result<std::uint64_t> size() const = 0;
  // Fills `buffer` with the bytes from `offset` on; fails when the file ends first.
  virtual Status read_at(std::uint64_t offset, std::span<char> buffer) const = 0;
  // Writes `data` at the end of the file as the system finds it at that moment (O_APPEND,
  // FILE_APPEND_DATA) in one write, so appenders in other processes never overwrite each
  // other or land inside each other's data.
  virtual Status append(std::string_view data) = 0;
  // Cuts the file back to its first `size` bytes.
  virtual Status truncate(std::uint64_t size) = 0;
  // Takes the lock that orders this file's appenders (other instances of the program),
  // trying for at most `longest_wait`; held until the file is closed. False when another
  // holder kept it all that time, or the file system offers no locks.
  virtual bool lock_for_append(std::chrono::milliseconds longest_wait) = 0;
  // Returns once the appended bytes are on the disk (fdatasync, FlushFileBuffers).
  virtual Status sync() = 0;
  // Takes every access away from other users, should they have any. A file that cannot be
  // changed so (another owner's) stays as it is.
  virtual void keep_private() = 0;
};

// Opens files shared with other processes that read and append to them at the same time
// (on Windows: FILE_SHARE_READ | FILE_SHARE_WRITE). Only a regular file is opened (links
// followed): anything else, a named pipe, a device or a folder, is refused with a plain reason
// at once, never waited on.
class FileAccess {
 public:
  virtual ~FileAccess() = default;

  // For reading and appending. Creates the file where it is missing, for its owner alone, and
  // has its entry in the folder on the disk before it answers.
  [[nodiscard]] virtual Result<std::unique_ptr<File>> open_for_append(const std::filesystem::path& path) const = 0;
  // For reading only; null when there is no file at `path`.
  [[nodiscard]] virtual Result<std::unique_ptr<File>> open_for_reading(const std::filesystem::path& path) const = 0;
  // The folder with its missing parents, each new one for its owner alone (the XDG rule for
  // a user's data).
  [[nodiscard]] virtual Status create_folders(const std::filesystem::path& folder) const = 0;
};

}  // namespace quillet::platform
