#pragma once

#include <filesystem>
#include <functional>

#include "core/result.hpp"

namespace quillet::platform {

// Answers the per-user folder for the application's data: the system's user data folder
// joined with the application identifier, or the reason the system cannot tell. Asked afresh
// at every use; not created here, each user of it creates it when needed.
using DataDirQuery = std::function<Result<std::filesystem::path>()>;

// Answers the full path of the running program's executable, as the system reports it, or the
// reason it cannot.
using ExecutablePath = std::function<Result<std::string>()>;

}  // namespace quillet::platform
