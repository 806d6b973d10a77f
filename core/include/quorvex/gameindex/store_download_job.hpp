#pragma once

// The store download's kind of job: a game of the index fetched into the download folder.

#include <string>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_request.hpp"

namespace quorvex {

struct StoreDownloadJob {
  Config config;  // the settings as they stood at submit: index address, keys, folder
  std::string slug;
};

// The game with its links from the index, then the store download of it.
[[nodiscard]] Status run_store_download_job(const StoreDownloadJob& carried, const JobContext& job);

// Kind "download", labelled with the slug; nothing is checked before the job exists.
[[nodiscard]] JobRequest prepare_store_download_job(Config settings, std::string slug);

}  // namespace quorvex
