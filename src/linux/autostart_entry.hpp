#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"
#include "linux/xdg_paths.hpp"
#include "platform/autostart_store.hpp"

namespace quillet::xdg {

// Answers the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
using ConfigHome = std::function<Result<std::filesystem::path>()>;

// The XDG autostart entry "<config>/autostart/quillet.desktop": a Desktop Entry whose Exec
// runs the program, which desktops following the XDG autostart rules start at sign-in. An
// entry switched off with "Hidden=true" or "X-GNOME-Autostart-enabled=false" counts as off.
// A missing folder or file is no entry; the folder is created only when the entry is written.
class DesktopAutostartStore final : public platform::AutostartStore {
 public:
  explicit DesktopAutostartStore(ConfigHome config_home = xdg::config_home)
      : config_home_(std::move(config_home)) {}

  Result<std::optional<platform::AutostartEntry>> read() override;
  // The path in double quotes with the Exec escapes; a path that is not UTF-8 cannot be
  // written into a Desktop Entry at all.
  [[nodiscard]] Result<std::string> command_for(std::string_view executable) const override;
  Status open(bool create) override;
  // Writes a whole new file beside the old one and renames it over it, so a reader (or a
  // crash) never meets a half-written entry.
  Status write(std::string_view command) override;
  Status remove() override;

  [[nodiscard]] Result<std::filesystem::path> entry_file() const;

 private:
  [[nodiscard]] Result<std::filesystem::path> autostart_dir() const;

  ConfigHome config_home_;
};

// The running program's executable, as the kernel reports it through /proc/self/exe. Once
// that file has been replaced while the program runs (as every package upgrade does), the
// kernel reports "<path> (deleted)"; the path it was started from is then <path>, provided a
// program is there again.
Result<std::string> running_executable();

// The rule behind it: `link` as the kernel reports it, whether the running file has lost its
// last name, and whether a path holds a program one can start.
Result<std::string> started_from(std::string link, bool file_gone,
                                 const std::function<bool(const std::string&)>& is_program);

}  // namespace quillet::xdg
