#pragma once

namespace quillet {

// Assembles the program and runs it until its window has closed. Answers the process exit
// status: 0 after the window closed, 101 when the window shell could not start.
int run();

inline constexpr int kExitStartFailure = 101;

}  // namespace quillet
