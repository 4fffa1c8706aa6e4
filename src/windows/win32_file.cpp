#include "windows/win32_file.hpp"

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>
#include <utility>

#include "windows/text.hpp"

namespace quillet::win32 {

namespace {

using namespace std::chrono_literals;

// Appenders order themselves with a lock on one byte far beyond any real file's end: Windows
// locks are mandatory for the range they cover, and nobody reads or writes there.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0;
constexpr auto kLockRetryPause = 10ms;

std::unexpected<std::string> system_failure() { return fail(last_error()); }

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

class HandleFile final : public platform::File {
 public:
  HandleFile(HANDLE handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
  HandleFile(const HandleFile&) = delete;
  HandleFile& operator=(const HandleFile&) = delete;
  ~HandleFile() override {
    if (locked_) {
      OVERLAPPED position = lock_position();
      ::UnlockFileEx(handle_, 0, 1, 0, &position);
    }
    ::CloseHandle(handle_);
  }

  [[nodiscard]] Result<std::uint64_t> size() const override {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_, &size)) return system_failure();
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  Status read_at(std::uint64_t offset, std::span<char> buffer) const override {
    while (!buffer.empty()) {
      OVERLAPPED position = at_offset(offset);
      const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), std::numeric_limits<DWORD>::max()));
      DWORD got = 0;
      if (!::ReadFile(handle_, buffer.data(), wanted, &got, &position)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return fail("the file became shorter while it was read");
        return system_failure();
      }
      if (got == 0) return fail("the file became shorter while it was read");
      buffer = buffer.subspan(got);
      offset += got;
    }
    return {};
  }

  // The handle has append access only (no plain write access), so every write lands at the
  // file's end as it is at that moment.
  Status append(std::string_view data) override {
    if (data.size() > std::numeric_limits<DWORD>::max()) return fail("the record is too large for one write");
    DWORD written = 0;
    if (!::WriteFile(handle_, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) {
      return system_failure();
    }
    if (written != data.size()) return fail("the disk took only part of the record");
    return {};
  }

  // The handle may only append, so the cut goes through a second one that may write.
  Status truncate(std::uint64_t size) override {
    HANDLE writer = ::CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writer == INVALID_HANDLE_VALUE) return system_failure();
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool cut = ::SetFilePointerEx(writer, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(writer);
    auto failure = cut ? Status{} : Status{system_failure()};
    ::CloseHandle(writer);
    return failure;
  }

  bool lock_for_append(std::chrono::milliseconds longest_wait) override {
    const auto deadline = std::chrono::steady_clock::now() + longest_wait;
    while (true) {
      OVERLAPPED position = lock_position();
      if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &position)) {
        locked_ = true;
        return true;
      }
      // Another holder: try again until the bound. Anything else (a file system without
      // locks) will not change by waiting.
      if (::GetLastError() != ERROR_LOCK_VIOLATION) return false;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kLockRetryPause);
    }
  }

  Status sync() override {
    if (!::FlushFileBuffers(handle_)) return system_failure();
    return {};
  }

  // The file is in the user's profile, whose folders give access to the user alone (and to
  // the system and administrators); a new file inherits that, so there is nothing to take away.
  void keep_private() override {}

 private:
  static OVERLAPPED lock_position() {
    OVERLAPPED position{};
    position.Offset = kLockOffsetLow;
    position.OffsetHigh = kLockOffsetHigh;
    return position;
  }

  HANDLE handle_;
  std::filesystem::path path_;
  bool locked_ = false;
};

// Keeps `handle` when it is a plain file on disk; closes it and fails otherwise.
Result<std::unique_ptr<platform::File>> plain_file(HANDLE handle, const std::filesystem::path& path) {
  auto file = std::make_unique<HandleFile>(handle, path);
  BY_HANDLE_FILE_INFORMATION information{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail("not a regular file");
  }
  return file;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

Result<std::unique_ptr<platform::File>> Win32FileAccess::open_for_append(const std::filesystem::path& path) const {
  // Read access too: an appender looks at the file's last byte before it writes.
  HANDLE handle = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return system_failure();
  return plain_file(handle, path);
}

Status Win32FileAccess::create_folders(const std::filesystem::path& folder) const {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(error.message());
  return {};
}

Result<std::unique_ptr<platform::File>> Win32FileAccess::open_for_reading(const std::filesystem::path& path) const {
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
  if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) return nullptr;
  if (handle == INVALID_HANDLE_VALUE) return system_failure();
  return plain_file(handle, path);
}

}  // namespace quillet::win32
