#include "linux/posix_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillet::posix {

namespace {

std::unexpected<std::string> fail_with_errno() { return fail(std::strerror(errno)); }

class DescriptorFile final : public platform::File {
 public:
  explicit DescriptorFile(int fd) : fd_(fd) {}
  DescriptorFile(const DescriptorFile&) = delete;
  DescriptorFile& operator=(const DescriptorFile&) = delete;
  ~DescriptorFile() override { ::close(fd_); }

  [[nodiscard]] Result<std::uint64_t> size() const override {
    struct stat status{};
    if (::fstat(fd_, &status) != 0) return fail_with_errno();
    return static_cast<std::uint64_t>(status.st_size);
  }

  Status read_at(std::uint64_t offset, std::span<char> buffer) const override {
    while (!buffer.empty()) {
      const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return fail_with_errno();
      if (got == 0) return fail("the file became shorter while it was read");
      buffer = buffer.subspan(static_cast<std::size_t>(got));
      offset += static_cast<std::uint64_t>(got);
    }
    return {};
  }

  Status append(std::string_view data) override {
    while (!data.empty()) {
      const ssize_t written = ::write(fd_, data.data(), data.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) return fail_with_errno();
      data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
  }

  void lock_for_append() override {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<platform::File>> PosixFileAccess::open_for_append(const std::filesystem::path& path) const {
  // Read access too: an appender looks at the file's last byte before it writes.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail_with_errno();
  return std::make_unique<DescriptorFile>(fd);
}

Result<std::unique_ptr<platform::File>> PosixFileAccess::open_for_reading(const std::filesystem::path& path) const {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return nullptr;
  if (fd < 0) return fail_with_errno();
  return std::make_unique<DescriptorFile>(fd);
}

}  // namespace quillet::posix
