#pragma once

#include "platform/file_access.hpp"

namespace quillet::posix {

// Files through POSIX descriptors: pread, write with O_APPEND, flock.
class PosixFileAccess final : public platform::FileAccess {
 public:
  [[nodiscard]] Result<std::unique_ptr<platform::File>> open_for_append(
      const std::filesystem::path& path) const override;
  [[nodiscard]] Result<std::unique_ptr<platform::File>> open_for_reading(
      const std::filesystem::path& path) const override;
};

}  // namespace quillet::posix
