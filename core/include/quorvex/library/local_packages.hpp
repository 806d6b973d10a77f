#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "quorvex/library/library_entry.hpp"

namespace quorvex {

// The game packages and NROs lying in the folder (not below it), sorted by name. Split parts and files of
// unknown format are left out; a folder that cannot be listed gives an empty list. Never fails.
[[nodiscard]] std::vector<LibraryEntry> list_local_packages(const std::filesystem::path& folder,
                                                            std::string_view covers_base);

}  // namespace quorvex
