#pragma once

#include <windows.h>

namespace quillet::win32 {

// The title of the box that asks what to do about a page that does not respond.
inline constexpr wchar_t kNotRespondingTitle[] = L"Quillet is not responding";
// The title of the box shown once a page that kept ending right away is no longer loaded again.
inline constexpr wchar_t kCannotShowTitle[] = L"Quillet cannot show its page";

// Asks, in a box modal to `owner`, whether to wait for the page that does not respond or to quit;
// true for Quit. `*shown` holds the box while it is up (null otherwise), for dismiss_as_wait().
bool ask_whether_to_quit(HWND owner, HWND* shown);

// Answers the box Wait, as the user would: the page answers again.
void dismiss_as_wait(HWND box);

// Says, in a box modal to `owner`, that the page cannot be shown, and asks whether to try again
// or to quit; true for Quit. `*shown` holds the box while it is up.
bool ask_to_try_again_or_quit(HWND owner, HWND* shown);

}  // namespace quillet::win32
