#pragma once

#include <string>
#include <vector>

#include "command_support.hpp"
#include "quorvex/files/file_entry.hpp"

namespace quorvex::app {

// A listing as [{"name":…,"path":…,"is_dir":…,"size":…},…], in the listing's order.
void write_file_entries_json(const std::vector<FileEntry>& entries, std::string& out);

// Answers a command with the listing, or with the failure's text.
[[nodiscard]] CommandResult write_local_entries_json(const Result<std::vector<FileEntry>>& listing);

}  // namespace quorvex::app
