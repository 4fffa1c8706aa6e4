#pragma once

#include <optional>

namespace quillet::posix {

// WebKitGTK ends the whole program with a trap (a fatal GLib error) when a web process it has
// just started dies before telling the engine its process id, which nothing in the engine's
// API lets the program catch. So that such a crash of the page does not end the program, the
// trap starts the program anew in the same process, and the page comes back from the draft
// the page keeps of its text. Each new start is told how many times in a row the page had
// ended by then, so that a page that cannot start is still tried only a few times.

// How many times in a row the page had ended when the engine ended the program and it started
// anew; nothing on a start of its own.
std::optional<int> page_ends_before_this_start();

// From now on a trap starts the program anew, telling it that the page had ended
// `page_ends_in_a_row` times in a row; called again whenever that count changes.
void restart_on_trap(int page_ends_in_a_row);

}  // namespace quillet::posix
