#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"

namespace quorvex {

// Each is worked out afresh from the environment; none creates a folder.
[[nodiscard]] std::filesystem::path data_folder();
[[nodiscard]] std::filesystem::path cache_folder();
[[nodiscard]] std::filesystem::path config_file_path();
[[nodiscard]] std::filesystem::path jobs_file_path();
[[nodiscard]] std::filesystem::path download_folder(const Config& config);

// What reading config.json at start cost, for the user to be told.
struct ConfigLoadReport {
  bool whole_file = false;  // nothing was read (error says why): every key has its default
  std::string error;
  std::vector<ConfigReset> reset;  // else the keys that have their defaults and the hosts left out
  std::filesystem::path copy;      // the file as it was; empty when no copy could be written
};
struct LoadedConfig {
  Config config;
  std::optional<ConfigLoadReport> report;  // none for a missing or a wholly read file
};
// A missing file gives the defaults; a key that cannot be read its default, a file that cannot
// be read at all the defaults. Anything not read is reported on standard error and the file kept beside it.
[[nodiscard]] LoadedConfig load_config_reporting();
[[nodiscard]] Config load_config();
// Writes config.json.tmp (0600), syncs it, renames it over config.json, syncs the folder.
[[nodiscard]] Status save_config(const Config& config);

[[nodiscard]] Result<Host> active_ftp_host(const Config& config);
// base without trailing "/", one "/", the relative path with "\" turned into "/".
[[nodiscard]] std::string join_remote_path(const std::filesystem::path& relative, std::string_view base);

// Text of a local path for the page: bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace quorvex
