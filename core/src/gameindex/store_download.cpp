#include "quorvex/gameindex/store_download.hpp"

#include <fmt/format.h>

#include "quorvex/config/folders.hpp"
#include "quorvex/debrid/debrid_resolve.hpp"
#include "quorvex/downloads/download_to_folder.hpp"

namespace quorvex {

Result<std::filesystem::path> run_store_download(const GameHit& hit, const Config& config, const JobContext& context) {
  const GameLink* link = choose_download_link(hit);
  if (!link)
    return fail(CoreError::not_found(
        fmt::format("no download links for {} (set the game-search backend in Settings and refresh)", hit.title)));
  set_job_message(context, fmt::format("resolving via {} ({})", link->host, link->linkType));
  // The resolution reports nothing and ignores a cancel; download_to_folder sees it.
  std::string direct = TRY(debrid_resolve(link->url, link->supportedBy, config.rd_api_key, config.tb_api_key));
  return download_to_folder(direct, download_folder(config), store_download_name(hit, direct), config, context);
}

}  // namespace quorvex
