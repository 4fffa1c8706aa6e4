#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.hpp"

namespace quillet::platform::xdg {

// $<variable> when it holds an absolute path, else $HOME/<fallback> (the XDG base
// directory rules); fails when neither can be found.
Result<std::filesystem::path> base_dir(const char* variable, std::string_view home_fallback);

Result<std::filesystem::path> data_home();
Result<std::filesystem::path> config_home();

}  // namespace quillet::platform::xdg
