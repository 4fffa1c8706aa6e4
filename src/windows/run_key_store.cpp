#include "windows/run_key_store.hpp"

#include <windows.h>

#include <algorithm>
#include <array>
#include <vector>

#include "windows/text.hpp"

namespace quillet::win32 {

namespace {

class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (handle_ != nullptr) ::RegCloseKey(handle_);
  }
  HKEY* out() { return &handle_; }
  [[nodiscard]] HKEY get() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
};

// The registry functions answer their error code instead of setting the last error.
std::unexpected<std::string> registry_failure(LSTATUS code) { return fail(system_message(static_cast<DWORD>(code))); }

Status open_run_key(Key& key, REGSAM access) {
  const LSTATUS opened = ::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath.data(), 0, access, key.out());
  if (opened != ERROR_SUCCESS) return registry_failure(opened);
  return {};
}

// The value's type and raw data; nothing when it is missing or cannot be read.
std::optional<std::pair<DWORD, std::wstring>> query_value(HKEY key) {
  // The value may change between the size query and the read; try again a few times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = REG_NONE;
    DWORD bytes = 0;
    if (::RegQueryValueExW(key, kRunValueName.data(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    std::wstring data((bytes + sizeof(wchar_t) - 1) / sizeof(wchar_t), L'\0');
    const LSTATUS read = ::RegQueryValueExW(key, kRunValueName.data(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(data.data()), &bytes);
    if (read == ERROR_MORE_DATA) continue;
    if (read != ERROR_SUCCESS) return std::nullopt;
    // An odd byte count leaves half a character, which belongs to no text.
    data.resize(bytes / sizeof(wchar_t));
    return std::pair{type, std::move(data)};
  }
  return std::nullopt;
}

// The not-found codes that switching off takes as "already off".
constexpr std::array<LSTATUS, 5> kNothingToDelete = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_DRIVE,
                                                     ERROR_BAD_NETPATH, ERROR_BAD_NET_NAME};

// The text of a registry value of type `type` as read, with its trailing NULs removed; a
// multi-string's inner NULs become line feeds. Nothing for types that hold no text, or data
// that is not UTF-16.
std::optional<std::string> registry_text(DWORD type, std::wstring_view data) {
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::nullopt;
  while (!data.empty() && data.back() == L'\0') data.remove_suffix(1);
  std::wstring text(data);
  if (type == REG_MULTI_SZ) std::replace(text.begin(), text.end(), L'\0', L'\n');
  auto utf8 = to_utf8(text);
  if (!utf8) return std::nullopt;
  return *utf8;
}

// Task Manager and Settings keep, for each Run value they switched off, a binary value of the
// same name whose first byte is odd (3 or 7; 2 or 6 when switched on again), followed by when.
bool switched_off_by_windows() {
  BYTE mark[64] = {};
  DWORD size = sizeof mark;
  const LSTATUS read = ::RegGetValueW(HKEY_CURRENT_USER, kStartupApprovedPath.data(), kRunValueName.data(),
                                      RRF_RT_REG_BINARY, nullptr, mark, &size);
  return read == ERROR_SUCCESS && size > 0 && (mark[0] & 1) != 0;
}

}  // namespace

Result<std::optional<platform::AutostartEntry>> RunKeyStore::read() {
  Key key;
  const LSTATUS opened = ::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath.data(), 0, KEY_READ, key.out());
  // A profile that never had a Run key has no entry, as a missing autostart folder on Linux.
  if (opened == ERROR_FILE_NOT_FOUND) return std::optional<platform::AutostartEntry>{};
  if (opened != ERROR_SUCCESS) return registry_failure(opened);
  auto value = query_value(key.get());
  if (!value) return std::optional<platform::AutostartEntry>{};
  auto text = registry_text(value->first, value->second);
  if (!text) return std::optional<platform::AutostartEntry>{};
  return platform::AutostartEntry{.command = std::move(*text), .enabled = !switched_off_by_windows()};
}

Result<std::string> RunKeyStore::command_for(std::string_view executable) const {
  return "\"" + std::string(executable) + "\"";
}

Status RunKeyStore::open(bool /*create*/) {
  Key key;
  const LSTATUS created = ::RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath.data(), 0, nullptr,
                                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.out(), nullptr);
  if (created != ERROR_SUCCESS) return registry_failure(created);
  return {};
}

Status RunKeyStore::write(std::string_view command) {
  auto text = to_utf16(command);
  if (!text) return fail(text.error());
  Key key;
  if (auto opened = open_run_key(key, KEY_SET_VALUE); !opened) return opened;
  // The size counts the terminating NUL, which the string's buffer holds.
  const auto bytes = static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t));
  const LSTATUS set = ::RegSetValueExW(key.get(), kRunValueName.data(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(text->c_str()), bytes);
  if (set != ERROR_SUCCESS) return registry_failure(set);
  // Without its mark the entry counts as switched on again; a mark that is not there is fine.
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kStartupApprovedPath.data(), kRunValueName.data());
  return {};
}

Status RunKeyStore::remove() {
  Key key;
  const LSTATUS opened = ::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath.data(), 0, KEY_SET_VALUE, key.out());
  LSTATUS removed = opened;
  if (opened == ERROR_SUCCESS) removed = ::RegDeleteValueW(key.get(), kRunValueName.data());
  if (removed == ERROR_SUCCESS || std::ranges::find(kNothingToDelete, removed) != kNothingToDelete.end()) return {};
  return registry_failure(removed);
}

}  // namespace quillet::win32
