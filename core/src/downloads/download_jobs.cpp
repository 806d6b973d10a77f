#include "quorvex/downloads/download_jobs.hpp"

#include "quorvex/catalog/install_homebrew.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/downloads/download_to_folder.hpp"

namespace quorvex {

Status run_url_download_job(const UrlDownloadJob& carried, const JobContext& job) {
  TRY(download_to_folder(carried.url, download_folder(carried.config), carried.name, carried.config, job));
  return {};
}

Status run_homebrew_job(const HomebrewJob& carried, const JobContext& job) {
  TRY(install_homebrew(carried.config, carried.id, job));
  return {};
}

JobRequest prepare_url_download_job(Config settings, std::string url, std::string name) {
  std::string label = name;
  return job_request("download", std::move(label), UrlDownloadJob{std::move(settings), std::move(url), std::move(name)},
                     run_url_download_job);
}

JobRequest prepare_homebrew_job(Config settings, std::string id) {
  std::string label = "homebrew " + id;
  return job_request("homebrew", std::move(label), HomebrewJob{std::move(settings), std::move(id)}, run_homebrew_job);
}

}  // namespace quorvex
