#pragma once

#include <filesystem>
#include <string_view>

#include "platform/result.hpp"

namespace quillet::platform {

// The per-user folder for the application's data: the system's user data folder joined with
// the application identifier. Not created here; each user of it creates it when needed.
// Fails with the reason when the user data folder cannot be determined.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

}  // namespace quillet::platform
