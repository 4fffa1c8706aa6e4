#pragma once

#include "platform/file_access.hpp"

namespace quillet::posix {

// Files through POSIX descriptors: pread, write with O_APPEND, flock, fdatasync. Every open
// passes O_NONBLOCK, so that a named pipe cannot hold the caller in open(), and keeps the file
// only when fstat shows a regular one; the flag is cleared again before any write. New files
// are 0600 and new folders 0700: the history holds whatever was pasted, passwords included.
class PosixFileAccess final : public platform::FileAccess {
 public:
  [[nodiscard]] Result<std::unique_ptr<platform::File>> open_for_append(
      const std::filesystem::path& path) const override;
  [[nodiscard]] Result<std::unique_ptr<platform::File>> open_for_reading(
      const std::filesystem::path& path) const override;
  [[nodiscard]] Status create_folders(const std::filesystem::path& folder) const override;
};

}  // namespace quillet::posix
