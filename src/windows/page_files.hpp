#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/embedded_file.hpp"
#include "core/result.hpp"

// Compiled into the executable by cmake/EmbedFiles.cmake: the page's files (ui/), and the script
// the page host injects (bridge.js).
std::span<const quillet::EmbeddedFile> quillet_page_files();
std::span<const quillet::EmbeddedFile> quillet_bridge_files();

namespace quillet::win32 {

// The content of the file named `name` among `files`, decompressed; nothing when there is none.
Result<std::string> read_embedded(std::span<const EmbeddedFile> files, std::string_view name);

}  // namespace quillet::win32
