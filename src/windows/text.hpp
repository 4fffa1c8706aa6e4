#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quillet::win32 {

// The program speaks UTF-8; the system's wide calls speak UTF-16. Every crossing goes through
// these two, which refuse what does not convert (an unpaired surrogate, a broken UTF-8
// sequence) rather than passing on a replacement character.
Result<std::wstring> to_utf16(std::string_view utf8);
Result<std::string> to_utf8(std::wstring_view utf16);

// The system's description of an error code, in UTF-8, without the trailing line break.
std::string system_message(DWORD code);

// `prefix` and the description of the calling thread's last error.
std::string last_error(std::string_view prefix = {});

}  // namespace quillet::win32
