#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// The arguments of one aria2c download: 16 connections and parts of at least 1 MiB, no space
// reserved, progress every 2 s, resume, never another name. "--" ends the options, so a URL that
// begins with "-" is never read as one.
[[nodiscard]] std::vector<std::string> aria2c_arguments(const std::filesystem::path& folder, const std::string& file_name,
                                                        const std::string& url);

struct Aria2cEnd {
  bool success = false;  // exit code 0
  std::string tail;      // aria2c_error_tail of a bad end
};

// Runs aria2c without a shell, stdin inherited, reporting each percentage of its output as (n, 100).
// Both output pipes are drained while it runs. Once the job is cancelled aria2c is killed and the
// result is Cancelled. Failures: Message "aria2c failed to start: {}", Io when waiting fails.
[[nodiscard]] Result<Aria2cEnd> run_aria2c(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                           const JobContext& ctx);

}  // namespace quorvex
