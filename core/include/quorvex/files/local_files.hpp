#pragma once

#include <filesystem>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/files/file_entry.hpp"

namespace quorvex {

// The folder's entries sorted by listing_order. Names beginning with "." are left out;
// symbolic links are listed as themselves (never followed). Texts that are not UTF-8 get
// U+FFFD. A folder that cannot be opened, or an entry whose status cannot be read, fails
// the whole listing with Io.
[[nodiscard]] Result<std::vector<FileEntry>> list_local_folder(const std::filesystem::path& folder);

// A path whose status (links followed) says folder is removed with everything in it;
// anything else is removed as a single file, so a symbolic link goes and its target stays.
[[nodiscard]] Status delete_local_path(const std::filesystem::path& path);

}  // namespace quorvex
