#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/gameindex/game_hit.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// Chooses the game's link, resolves it through the debrid services with the settings' keys and
// downloads it into the download folder. Answers the saved file's path.
[[nodiscard]] Result<std::filesystem::path> run_store_download(const GameHit& hit, const Config& config,
                                                               const JobContext& context);

// The link to download: the best scored of those with a url that are not "source" links
// (10 per supporting service, 2 more unless "ddl"; the later one wins a tie). nullptr when none.
[[nodiscard]] const GameLink* choose_download_link(const GameHit& hit);

// The file name for the direct url: its last segment when that looks like a file name, else the
// game's title with an extension guessed from the url.
[[nodiscard]] std::string store_download_name(const GameHit& hit, std::string_view url);

// One safe file name: no path or reserved characters, no leading dots, at most 180 characters.
[[nodiscard]] std::string sanitize_file_name(std::string_view text);

}  // namespace quorvex
