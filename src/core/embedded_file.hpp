#pragma once

#include <span>
#include <string_view>

namespace quillet {

// A file compiled into the executable: its name (a path with forward slashes, relative to the
// folder it came from) and its bytes as a gzip stream.
struct EmbeddedFile {
  std::string_view name;
  std::span<const unsigned char> gzip;
};

}  // namespace quillet
