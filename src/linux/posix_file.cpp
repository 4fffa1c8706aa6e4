#include "linux/posix_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <string>
#include <thread>

namespace quillet::posix {

namespace {

using namespace std::chrono_literals;

std::string reason(int error) { return std::strerror(error); }

std::unexpected<std::string> fail_with_errno() { return fail(reason(errno)); }

// Why a file that is not a regular one cannot be the history file, in plain words.
std::string not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return reason(EISDIR);
  if (S_ISFIFO(mode)) return "it is a named pipe (FIFO), not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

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

  Status truncate(std::uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return fail_with_errno();
    }
    return {};
  }

  // flock cannot wait with a bound, so it is tried again every few milliseconds.
  bool lock_for_append(std::chrono::milliseconds longest_wait) override {
    const auto deadline = std::chrono::steady_clock::now() + longest_wait;
    while (true) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
      if (errno != EWOULDBLOCK && errno != EINTR) return false;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }

  Status sync() override {
    if (::fdatasync(fd_) != 0) return fail_with_errno();
    return {};
  }

  void keep_private() override {
    struct stat status{};
    if (::fstat(fd_, &status) == 0 && (status.st_mode & 077) != 0) ::fchmod(fd_, status.st_mode & 0700);
  }

 private:
  int fd_;
};

// Why an open failed: the system's error number (0 for a file that is not a regular one).
struct OpenFailure {
  int error;
  std::string reason;
};

using Opened = std::expected<std::unique_ptr<platform::File>, OpenFailure>;

std::unexpected<OpenFailure> open_failure(int error) { return std::unexpected(OpenFailure{error, reason(error)}); }

// Opens without waiting (open() of a named pipe waits for its other end), then keeps only a
// regular file, in blocking mode again.
Opened open_regular(const std::filesystem::path& path, int flags, mode_t mode) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return open_failure(errno);
  auto file = std::make_unique<DescriptorFile>(fd);
  struct stat status{};
  if (::fstat(fd, &status) != 0) return open_failure(errno);
  if (!S_ISREG(status.st_mode)) return std::unexpected(OpenFailure{0, not_regular(status.st_mode)});
  const int fd_flags = ::fcntl(fd, F_GETFL);
  if (fd_flags < 0 || ::fcntl(fd, F_SETFL, fd_flags & ~O_NONBLOCK) != 0) return open_failure(errno);
  return file;
}

Result<std::unique_ptr<platform::File>> reported(Opened opened) {
  if (!opened) return fail(std::move(opened.error().reason));
  return std::move(*opened);
}

Status sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail_with_errno();
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0) return fail(reason(error));
  return {};
}

}  // namespace

Result<std::unique_ptr<platform::File>> PosixFileAccess::open_for_append(const std::filesystem::path& path) const {
  // Read access too: an appender looks at the file's last byte before it writes. Creating is
  // a step of its own, so that a new file's entry in its folder is made durable: a record
  // answered as saved must not vanish with its file at a power cut.
  auto existing = open_regular(path, O_RDWR | O_APPEND, 0);
  if (existing || existing.error().error != ENOENT) return reported(std::move(existing));
  auto created = open_regular(path, O_RDWR | O_APPEND | O_CREAT, 0600);
  if (!created) return reported(std::move(created));
  if (auto synced = sync_folder(path.parent_path()); !synced) return fail(synced.error());
  return std::move(*created);
}

Result<std::unique_ptr<platform::File>> PosixFileAccess::open_for_reading(const std::filesystem::path& path) const {
  auto opened = open_regular(path, O_RDONLY, 0);
  if (!opened && opened.error().error == ENOENT) return nullptr;
  return reported(std::move(opened));
}

Status PosixFileAccess::create_folders(const std::filesystem::path& folder) const {
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    if (::mkdir(made.c_str(), 0700) == 0) continue;
    const int error = errno;
    struct stat status{};
    if (::stat(made.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) continue;
    return fail(reason(error == EEXIST ? ENOTDIR : error));
  }
  return {};
}

}  // namespace quillet::posix
