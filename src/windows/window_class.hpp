#pragma once

#include <windows.h>

#include "core/result.hpp"

namespace quillet::win32 {

// Registers the class `name` of a window nobody sees (a message-only or hidden one): no icon,
// cursor or background. A class this process registered before is there already, which is
// no failure.
Status register_plain_class(const wchar_t* name, WNDPROC procedure);

}  // namespace quillet::win32
