#pragma once

namespace quillet {

// Assembles the program and runs it until its window has closed. Answers the process exit
// status: 0 after the window closed, 101 when the window shell could not start. Asked to end
// by a signal (SIGTERM, SIGINT, SIGHUP), it ends by that signal once the window has closed.
int run();

inline constexpr int kExitStartFailure = 101;

}  // namespace quillet
