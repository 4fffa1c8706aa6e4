#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quillet::win32 {

// The window shell's own services that the page asks for by name (drag regions, the maximize
// toggle, Paste), answered here and never seen by the dispatcher: the JSON text of the answer,
// or the error text. An unknown name is the bridge's error.
Result<std::string> serve_window(HWND window, std::string_view service);

// Starts a native move of `window` as from its title bar, while the primary mouse button is
// still down (a press already released moves nothing).
void start_dragging(HWND window);

// Maximizes `window`, or restores it when it is maximized.
void toggle_maximize(HWND window);

// The clipboard's text as a JSON string (empty when the clipboard is empty), or null when it
// holds only what is not text; read without taking the clipboard over, trying a few times
// while another program holds it open.
Result<std::string> read_clipboard_text(HWND owner);

}  // namespace quillet::win32
