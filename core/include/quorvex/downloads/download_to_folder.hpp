#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// The file name on disk: the text after the last "/" or "\", its leading dots removed, else "download".
[[nodiscard]] std::string leaf_file_name(std::string_view name);

// Fetches url into folder (created with its parents) under leaf_file_name(name): through aria2c with
// 16 connections when it is found, else over one HTTP connection; aria2c failing on a server that
// refuses byte ranges hands over to the single connection. A cancel during aria2c removes the file.
// Failures: Io, Message "aria2c failed to start: {}" / "aria2c exited badly: {}", Http "download failed: {}",
// Cancelled.
[[nodiscard]] Result<std::filesystem::path> download_to_folder(const std::string& url, const std::filesystem::path& folder,
                                                               std::string_view name, const Config& config,
                                                               const JobContext& ctx);

}  // namespace quorvex
