/*
 * Resolves per-user folders from the environment, with the user database behind it. app_data_dir
 * goes through data_home to base_dir, which asks home_dir only when the variable holds no absolute
 * path. Nothing here creates a folder or checks that it exists.
 */
#include "linux/xdg_paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>


namespace quillet::xdg {

namespace {

Result<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return std::filesystem::path(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    // getpwuid_r returns 0 with a null result when the user has no entry, so a zero error still
    // needs a reason of its own.
    return fail(error != 0 ? std::strerror(error) : "no home folder is set for this user");
  }
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

Result<std::filesystem::path> base_dir(const char* variable, std::string_view home_fallback) {
  // A relative value is invalid by the XDG rules and must be ignored.
  if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') {
    return std::filesystem::path(value);
  }
  auto home = home_dir();
  if (!home) return home;
  return *home / home_fallback;
}

Result<std::filesystem::path> data_home() { return base_dir("XDG_DATA_HOME", ".local/share"); }

Result<std::filesystem::path> config_home() { return base_dir("XDG_CONFIG_HOME", ".config"); }

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
  auto base = data_home();
  if (!base) return base;
  // The identifier must be relative: operator/ drops the base when its right side is absolute.
  return *base / identifier;
}

}  // namespace quillet::xdg
