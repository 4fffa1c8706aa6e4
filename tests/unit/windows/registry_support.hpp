#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "windows/run_key_store.hpp"

namespace quillet::win32::testing {

// The value "Quillet" in HKEY_CURRENT_USER's Run key as the registry holds it, bytes and all,
// read and written with the plain registry calls (the tests run in a Wine prefix of their own).
struct RawValue {
  DWORD type = REG_NONE;
  std::string bytes;
  friend bool operator==(const RawValue&, const RawValue&) = default;
};

inline std::string bytes_of(std::wstring_view text, bool with_nul = true) {
  return {reinterpret_cast<const char*>(text.data()), (text.size() + (with_nul ? 1 : 0)) * sizeof(wchar_t)};
}

inline std::optional<RawValue> read_run_value() {
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath.data(), kRunValueName.data(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                     nullptr, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string bytes(size, '\0');
  ::RegGetValueW(HKEY_CURRENT_USER, kRunKeyPath.data(), kRunValueName.data(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                 bytes.data(), &size);
  bytes.resize(size);
  return RawValue{type, std::move(bytes)};
}

inline bool write_run_value(const RawValue& value) {
  return ::RegSetKeyValueW(HKEY_CURRENT_USER, kRunKeyPath.data(), kRunValueName.data(), value.type,
                           value.bytes.data(), static_cast<DWORD>(value.bytes.size())) == ERROR_SUCCESS;
}

inline void delete_run_value() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKeyPath.data(), kRunValueName.data()); }

// Removes the whole Run key, as on a profile that never had one.
inline void delete_run_key() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kRunKeyPath.data()); ::RegDeleteKeyW(HKEY_CURRENT_USER, kRunKeyPath.data()); }

}  // namespace quillet::win32::testing
