#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quillet::win32 {

// The running program's executable as the system reports it (the module file name of the
// process), in UTF-8: long paths and any characters included, nothing shortened or changed.
Result<std::string> running_executable();

// The user's roaming application-data folder (the RoamingAppData known folder).
Result<std::filesystem::path> roaming_app_data();

// That folder joined with the application identifier; not created here.
Result<std::filesystem::path> app_data_dir(std::string_view identifier);

// The user's local (not roaming) application-data folder joined with the application
// identifier: for what belongs to this machine, such as the web view's profile.
Result<std::filesystem::path> local_app_data_dir(std::string_view identifier);

}  // namespace quillet::win32
