#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quorvex/core/error.hpp"

namespace quorvex {

// A file or folder found below a local root.
struct LocalTreeEntry {
  std::filesystem::path path;      // the root joined with every name down to the entry
  std::filesystem::path rel_path;  // the same, relative to the root ("sub/game.nsp")
  bool is_dir = false;

  bool operator==(const LocalTreeEntry&) const = default;
};

// Every entry below root in pre-order (a folder before what it holds), in the order the
// system lists each folder. Hidden names (leading ".") are skipped with all below them,
// and so are symbolic links and entries that are neither files nor folders. The root is
// not listed. Any failure to list a folder ends the walk with Io.
[[nodiscard]] Result<std::vector<LocalTreeEntry>> collect_local_files(const std::filesystem::path& root);

}  // namespace quorvex
