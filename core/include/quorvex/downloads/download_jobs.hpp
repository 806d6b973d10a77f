#pragma once

// The kinds of job of the downloads: a URL download and a homebrew install.

#include <string>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_request.hpp"

namespace quorvex {

struct UrlDownloadJob {
  Config config;
  std::string url;
  std::string name;
};

struct HomebrewJob {
  Config config;
  std::string id;
};

// url into the settings' download folder (worked out on the job's thread) under a name made from name.
[[nodiscard]] Status run_url_download_job(const UrlDownloadJob& carried, const JobContext& job);
// The catalog entry's NRO downloaded and sent to the console.
[[nodiscard]] Status run_homebrew_job(const HomebrewJob& carried, const JobContext& job);

// Neither checks anything: a bad URL or an unknown id fails the job, not the command.
[[nodiscard]] JobRequest prepare_url_download_job(Config settings, std::string url, std::string name);
[[nodiscard]] JobRequest prepare_homebrew_job(Config settings, std::string id);

}  // namespace quorvex
