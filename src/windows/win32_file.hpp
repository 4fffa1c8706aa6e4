#pragma once

#include "platform/file_access.hpp"

namespace quillet::win32 {

// The history file through the Win32 file calls: one handle per command, opened with read,
// write and delete sharing so other instances (and editors, backups) can use the file at the
// same time. Only plain files on disk are opened; a folder, a device or a pipe under the
// file's name is refused with a plain reason rather than read or written. New files and
// folders take the access rights of the user's profile they are made in, which is private
// to the user.
class Win32FileAccess final : public platform::FileAccess {
 public:
  [[nodiscard]] Result<std::unique_ptr<platform::File>> open_for_append(
      const std::filesystem::path& path) const override;
  [[nodiscard]] Result<std::unique_ptr<platform::File>> open_for_reading(
      const std::filesystem::path& path) const override;
  [[nodiscard]] Status create_folders(const std::filesystem::path& folder) const override;
};

}  // namespace quillet::win32
