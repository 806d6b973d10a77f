#pragma once

#include <string>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// The work of a URL download job: url into the settings' download folder (worked out now, on the
// job's thread) under a file name made from name.
[[nodiscard]] Status run_url_download_job(const Config& config, const std::string& url, const std::string& name,
                                          const JobContext& ctx);

// The work of a homebrew job: the catalog entry's NRO downloaded and sent to the console.
[[nodiscard]] Status run_homebrew_job(const Config& config, const std::string& id, const JobContext& ctx);

}  // namespace quorvex
