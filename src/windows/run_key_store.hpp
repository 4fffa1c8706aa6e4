#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/autostart_store.hpp"

namespace quillet::win32 {

inline constexpr std::wstring_view kRunKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::wstring_view kRunValueName = L"Quillet";
// Where Task Manager and Settings mark a Run value as switched off, under the same name.
inline constexpr std::wstring_view kStartupApprovedPath =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The value "Quillet" under HKEY_CURRENT_USER's Run key, which Windows reads at sign-in: a
// REG_SZ holding the quoted executable path. Each call opens the key and closes it again, so
// no handle outlives a command.
class RunKeyStore final : public platform::AutostartStore {
 public:
  // Fails only when the key exists but cannot be opened for reading; a missing key, like a
  // value that is missing, of a type that holds no text, or not convertible, is no entry. An
  // entry Task Manager or Settings switched off reads as not enabled.
  Result<std::optional<platform::AutostartEntry>> read() override;
  [[nodiscard]] Result<std::string> command_for(std::string_view executable) const override;
  // Creates the key when it is missing, with full access, whatever `create` says: the Run
  // key belongs to every user profile, and switching off must find it as switching on does.
  Status open(bool create) override;
  // Also clears a mark that switched the entry off, so that Windows starts it again.
  Status write(std::string_view command) override;
  // A value that is already gone (or a key or path the system cannot find) is success.
  Status remove() override;
};

}  // namespace quillet::win32
