#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.hpp"

namespace quillet::xdg {

// $<variable> when it holds an absolute path, else $HOME/<fallback> (the XDG base
// directory rules); fails when neither can be found.
Result<std::filesystem::path> base_dir(const char* variable, std::string_view home_fallback);

Result<std::filesystem::path> data_home();
Result<std::filesystem::path> config_home();

// The data home joined with the application identifier (see platform::DataDirQuery).
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

}  // namespace quillet::xdg
