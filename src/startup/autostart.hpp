#pragma once

#include <string>
#include <utility>

#include "core/result.hpp"
#include "platform/autostart_store.hpp"
#include "platform/paths.hpp"

namespace quillet::startup {

// The command that starts this program at sign-in: its executable path, quoted in the store's
// notation, with no arguments. Fails with "无法获取程序路径: " and the reason.
Result<std::string> startup_command(const platform::AutostartStore& store, const platform::ExecutablePath& executable);

// The launch-at-sign-in setting behind the page's two commands. Nothing is cached: the store
// is asked on every call, so a change made outside the program shows at once.
// The executable's path is passed in so that tests can pose as a program installed anywhere.
class Autostart {
 public:
  Autostart(platform::AutostartStore& store, platform::ExecutablePath executable)
      : store_(store), executable_(std::move(executable)) {}

  // True exactly when the entry exists, is switched on and runs this very executable.
  // Fails with "无法读取开机启动设置: " when the store cannot be read.
  [[nodiscard]] Result<bool> enabled() const;

  // Writes or removes the entry; answers the state asked for once it is in force. Fails with
  // "无法打开开机启动设置: ", "无法开启开机启动: " or "无法关闭开机启动: " and the reason.
  [[nodiscard]] Result<bool> set_enabled(bool enabled) const;

 private:
  platform::AutostartStore& store_;
  platform::ExecutablePath executable_;
};

}  // namespace quillet::startup
