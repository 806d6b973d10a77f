#include "quorvex/gameindex/store_download_job.hpp"

#include "quorvex/gameindex/game_index.hpp"
#include "quorvex/gameindex/store_download.hpp"

namespace quorvex {

Status run_store_download_job(const StoreDownloadJob& carried, const JobContext& job) {
  GameHit game = TRY(fetch_game_links(carried.config.gamesearch_base, carried.slug));
  TRY(run_store_download(game, carried.config, job));
  return {};
}

JobRequest prepare_store_download_job(Config settings, std::string slug) {
  std::string label = slug;
  return job_request("download", std::move(label), StoreDownloadJob{std::move(settings), std::move(slug)},
                     &run_store_download_job);
}

}  // namespace quorvex
