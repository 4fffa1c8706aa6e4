#pragma once

#include <windows.h>

namespace quillet::win32 {

// The title of the box that asks what to do about a page that does not respond.
inline constexpr wchar_t kNotRespondingTitle[] = L"Quillet is not responding";

// Asks, in a box modal to `owner`, whether to wait for the page that does not respond or to quit;
// true for Quit. `*shown` holds the box while it is up (null otherwise), for dismiss_as_wait().
bool ask_whether_to_quit(HWND owner, HWND* shown);

// Answers the box Wait, as the user would: the page answers again.
void dismiss_as_wait(HWND box);

}  // namespace quillet::win32
