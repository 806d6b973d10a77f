#pragma once

#include <filesystem>

#include "quorvex/core/error.hpp"

namespace quorvex {

// Creates the folder and every missing parent (mode 0777 before the umask); an existing folder is no error.
[[nodiscard]] Status create_folder_all(const std::filesystem::path& folder);

}  // namespace quorvex
