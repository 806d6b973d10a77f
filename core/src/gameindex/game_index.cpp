#include "quorvex/gameindex/game_index.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "quorvex/http/percent_encode.hpp"
#include "webservice/service_request.hpp"

namespace quorvex {
namespace {

using nlohmann::ordered_json;

std::string_view without_trailing_slashes(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return base;
}

std::string slug_title(std::string slug) {
  std::replace(slug.begin(), slug.end(), '-', ' ');
  return slug;
}

}  // namespace

std::string game_search_url(std::string_view base, std::string_view query, std::uint32_t limit) {
  std::string url = fmt::format("{}/{}?platform=switch&limit={}", without_trailing_slashes(base), "games", limit);
  // Not trimmed: a query of spaces is a query.
  if (!query.empty()) url += "&q=" + percent_encode(query);
  return url;
}

std::string game_url(std::string_view base, std::string_view slug) {
  return fmt::format("{}/games/{}", without_trailing_slashes(base), percent_encode(slug));
}

std::vector<GameHit> game_hits_from_reply(const ordered_json& reply) {
  const ordered_json* list = nullptr;
  if (reply.is_array()) {
    list = &reply;
  } else if (reply.is_object()) {
    auto it = reply.find("games");
    if (it != reply.end() && it->is_array()) list = &*it;
  }
  std::vector<GameHit> hits;
  if (!list) return hits;
  for (const auto& candidate : *list) {
    auto hit = game_hit_from_value(candidate);
    if (!hit) continue;
    if (hit->title.empty()) hit->title = slug_title(hit->gameSlug);
    if (hit->id.empty()) hit->id = hit->gameSlug;
    hits.push_back(std::move(*hit));
  }
  return hits;
}

Result<GameHit> game_from_reply(const ordered_json& reply) {
  const ordered_json* game = &reply;
  if (reply.is_object()) {
    auto it = reply.find("game");
    if (it != reply.end()) game = &*it;
  }
  GameHit hit = TRY(game_hit_from_value(*game));
  if (hit.title.empty()) hit.title = slug_title(hit.gameSlug);
  if (reply.is_object() && !reply.empty()) {
    auto links = reply.find("links");
    if (links == reply.end()) links = reply.find("game_links");
    // An unreadable list leaves the game without links; the store download then says so.
    if (links != reply.end()) hit.links = game_links_from_value(*links).value_or(std::vector<GameLink>{});
  }
  return hit;
}

Result<std::vector<GameHit>> search_game_index(std::string_view base, std::string_view query, std::uint32_t limit) {
  auto reply = TRY(webservice::get_json(game_search_url(base, query, limit), webservice::index_timeout));
  return game_hits_from_reply(reply);
}

Result<GameHit> fetch_game_links(std::string_view base, std::string_view slug) {
  auto reply = TRY(webservice::get_json(game_url(base, slug), webservice::index_timeout));
  return game_from_reply(reply);
}

}  // namespace quorvex
