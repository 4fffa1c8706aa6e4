/*
 * Converts text between UTF-8 and UTF-16 and describes system error codes with the help of that
 * conversion. Each conversion asks the system twice: first for the size, which also detects broken
 * input, then to fill a string of that size. Lengths are passed explicitly, so the input needs no
 * terminating NUL.
 */
#include "windows/text.hpp"

#include <climits>

namespace quillet::win32 {

namespace {

// The conversion calls count in int.
bool fits_in_int(std::size_t length) { return length <= static_cast<std::size_t>(INT_MAX); }

}  // namespace

Result<std::wstring> to_utf16(std::string_view utf8) {
  // The system call refuses a length of 0, which would read as invalid text.
  if (utf8.empty()) return std::wstring();
  if (!fits_in_int(utf8.size())) return fail("the text is too long to convert");
  const int length = static_cast<int>(utf8.size());
  const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (needed == 0) return fail(last_error("the text is not valid UTF-8: "));
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), needed);
  return wide;
}

Result<std::string> to_utf8(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  if (!fits_in_int(utf16.size())) return fail("the text is too long to convert");
  const int length = static_cast<int>(utf16.size());
  const int needed =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed == 0) return fail(last_error("the text is not valid UTF-16: "));
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), length, narrow.data(), needed, nullptr,
                        nullptr);
  return narrow;
}

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the text and puts its address into `buffer`; for an unknown code the
  // length is 0 and `buffer` stays null. No arguments are passed, so inserts such as %1 are left
  // as they stand.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  // Converted before LocalFree, since `text` only views the buffer.
  auto message = to_utf8(text);
  ::LocalFree(buffer);
  // A code the system has no text for is still worth reporting: by its number.
  if (!message || message->empty()) return "error " + std::to_string(code);
  return *message;
}

// To be called right after the failed call: a later system call may replace the code.
std::string last_error(std::string_view prefix) { return std::string(prefix) + system_message(::GetLastError()); }

}  // namespace quillet::win32
