#include "quorvex/downloads/download_jobs.hpp"

#include "quorvex/catalog/install_homebrew.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/downloads/download_to_folder.hpp"

namespace quorvex {

Status run_url_download_job(const Config& config, const std::string& url, const std::string& name, const JobContext& ctx) {
  TRY(download_to_folder(url, download_folder(config), name, config, ctx));
  return {};
}

Status run_homebrew_job(const Config& config, const std::string& id, const JobContext& ctx) {
  TRY(install_homebrew(config, id, ctx));
  return {};
}

}  // namespace quorvex
