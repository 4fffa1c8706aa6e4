#include "windows/system_paths.hpp"

// windows.h first: the shell headers rely on its definitions.
#include <windows.h>

#include <shlobj.h>

#include <memory>

#include "windows/text.hpp"

namespace quillet::win32 {

namespace {

// The buffer starts small, so that growing it is the everyday way and not a branch that runs
// only on rare machines; beyond the longest path the system allows (32,767 characters) a
// growing buffer means something else is wrong.
constexpr std::size_t kFirstCapacity = 64;
constexpr std::size_t kLongestPath = 32768;

struct CoTaskMemFreer {
  void operator()(wchar_t* text) const { ::CoTaskMemFree(text); }
};

}  // namespace

Result<std::string> running_executable() {
  // The call does not say how long the path is: it truncates to the buffer and reports
  // ERROR_INSUFFICIENT_BUFFER, so the buffer grows until the whole path fits.
  for (std::size_t capacity = kFirstCapacity; capacity <= 2 * kLongestPath; capacity *= 2) {
    std::wstring path(capacity, L'\0');
    ::SetLastError(ERROR_SUCCESS);
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(capacity));
    if (length == 0) return fail(last_error());
    if (length < capacity && ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      path.resize(length);
      return to_utf8(path);
    }
  }
  return fail(system_message(ERROR_INSUFFICIENT_BUFFER));
}

namespace {

Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* raw = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  const std::unique_ptr<wchar_t, CoTaskMemFreer> folder(raw);
  if (FAILED(result)) return fail(system_message(static_cast<DWORD>(result)));
  return std::filesystem::path(folder.get());
}

Result<std::filesystem::path> joined_with(Result<std::filesystem::path> base, std::string_view identifier) {
  if (!base) return base;
  auto name = to_utf16(identifier);
  if (!name) return fail(name.error());
  return *base / *name;
}

}  // namespace

Result<std::filesystem::path> roaming_app_data() { return known_folder(FOLDERID_RoamingAppData); }

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
  return joined_with(roaming_app_data(), identifier);
}

Result<std::filesystem::path> local_app_data_dir(std::string_view identifier) {
  return joined_with(known_folder(FOLDERID_LocalAppData), identifier);
}

}  // namespace quillet::win32
