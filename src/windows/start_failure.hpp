#pragma once

#include <string_view>

namespace quillet::win32 {

// For every failure that ends the program at start (status 101): writes "error while running
// Quillet: " and `error` as one line to the standard error stream, then shows the same text in
// a message box titled "Quillet" and returns once the user has pressed OK. A program without a
// console has its error stream seen by nobody, so the box is what the user meets.
void report_start_failure(std::string_view error);

}  // namespace quillet::win32
