/*
 * Reads and changes the sign-in entry through the store, putting a prefix for the failed step
 * before the store's reason. Reading and writing both build the command with startup_command, so
 * an entry written here compares equal later.
 */
#include "startup/autostart.hpp"

#include <string_view>

namespace quillet::startup {

namespace {

std::unexpected<std::string> fail_with(std::string_view prefix, const std::string& reason) {
  return fail(std::string(prefix) + reason);
}

constexpr std::string_view kPathFailed = "无法获取程序路径: ";
constexpr std::string_view kReadFailed = "无法读取开机启动设置: ";
constexpr std::string_view kOpenFailed = "无法打开开机启动设置: ";
constexpr std::string_view kEnableFailed = "无法开启开机启动: ";
constexpr std::string_view kDisableFailed = "无法关闭开机启动: ";

}  // namespace

Result<std::string> startup_command(const platform::AutostartStore& store, const platform::ExecutablePath& executable) {
  auto path = executable();
  if (!path) return fail_with(kPathFailed, path.error());
  auto command = store.command_for(*path);
  if (!command) return fail_with(kPathFailed, command.error());
  return command;
}

Result<bool> Autostart::enabled() const {
  auto entry = store_.read();
  if (!entry) return fail_with(kReadFailed, entry.error());
  auto command = startup_command(store_, executable_);
  // The error already carries its prefix, so it is passed on as it is.
  if (!command) return fail(command.error());
  // An entry that is switched off, or that starts a copy in another folder, answers false, not an
  // error.
  return entry->has_value() && (*entry)->enabled && (*entry)->command == *command;
}

Result<bool> Autostart::set_enabled(bool enabled) const {
  if (auto opened = store_.open(enabled); !opened) return fail_with(kOpenFailed, opened.error());
  // Removal comes before the path is looked up, so switching off works even when the path cannot
  // be found.
  if (!enabled) {
    if (auto removed = store_.remove(); !removed) return fail_with(kDisableFailed, removed.error());
    return false;
  }
  auto command = startup_command(store_, executable_);
  if (!command) return fail(command.error());
  if (auto written = store_.write(*command); !written) return fail_with(kEnableFailed, written.error());
  return true;
}

}  // namespace quillet::startup
