#pragma once

#include <expected>
#include <string>

namespace quillet {

// Every fallible operation of the program answers a value or an error text; the texts are
// what the page finally receives, so they are built where the failure is understood.
template <class T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace quillet
