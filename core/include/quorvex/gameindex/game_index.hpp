#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvex/core/error.hpp"
#include "quorvex/gameindex/game_hit.hpp"

namespace quorvex {

// Searches the index at base (the gamesearch_base setting). Unreadable hits and reply shapes
// without a list give fewer or no hits, never an error.
[[nodiscard]] Result<std::vector<GameHit>> search_game_index(std::string_view base, std::string_view query,
                                                             std::uint32_t limit);
// One game by its slug with its download links.
[[nodiscard]] Result<GameHit> fetch_game_links(std::string_view base, std::string_view slug);

// The parts of the two calls that need no network, for tests.
[[nodiscard]] std::string game_search_url(std::string_view base, std::string_view query, std::uint32_t limit);
[[nodiscard]] std::string game_url(std::string_view base, std::string_view slug);
[[nodiscard]] std::vector<GameHit> game_hits_from_reply(const nlohmann::ordered_json& reply);
[[nodiscard]] Result<GameHit> game_from_reply(const nlohmann::ordered_json& reply);

}  // namespace quorvex
