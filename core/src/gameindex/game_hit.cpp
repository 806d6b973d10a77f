#include "quorvex/gameindex/game_hit.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "core/json_read.hpp"

namespace quorvex {
namespace {

using nlohmann::ordered_json;
namespace jr = json_read;

constexpr std::array<std::string_view, 16> hit_fields = {
    "id",       "gameSlug",    "title",     "platform", "source",     "host",         "url",       "linkType",
    "supportedBy", "rawgCover", "cover", "rawgRating", "rawgReleased", "linkCount", "size", "links"};
// "slug" is a second spelling of gameSlug.
constexpr std::array<std::string_view, 17> hit_keys = {
    "id",       "gameSlug",    "title",     "platform", "source",     "host",         "url",       "linkType",
    "supportedBy", "rawgCover", "cover", "rawgRating", "rawgReleased", "linkCount", "size", "links", "slug"};
constexpr std::array<std::size_t, 17> hit_field_of = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
// Only gameSlug must be there; the array form needs the values up to it.
constexpr jr::RecordShape hit_shape{"struct GameHit", hit_fields, hit_keys, hit_field_of, 1U << 1, 2};

constexpr std::array<std::string_view, 5> link_fields = {"id", "host", "url", "linkType", "supportedBy"};
constexpr std::array<std::size_t, 5> link_field_of = {0, 1, 2, 3, 4};
// host and url must be there; the array form needs the values up to url.
constexpr jr::RecordShape link_shape{"struct GameLink", link_fields, link_fields, link_field_of, 0b110, 3};

Result<std::vector<std::string>> read_text_list(const ordered_json& v) {
  if (!v.is_array()) return fail(jr::invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) out.push_back(TRY(jr::read_string(item)));
  return out;
}

Result<std::optional<double>> read_optional_f64(const ordered_json& v) {
  if (v.is_null()) return std::optional<double>{};
  if (!v.is_number()) return fail(jr::invalid_type(v, "f64"));
  return std::optional<double>{v.get<double>()};
}

Result<std::optional<std::uint64_t>> read_optional_u64(const ordered_json& v) {
  if (v.is_null()) return std::optional<std::uint64_t>{};
  return std::optional<std::uint64_t>{TRY(jr::read_u64(v))};
}

Result<GameLink> read_link(const ordered_json& v) {
  GameLink link;
  auto field = [&link](std::size_t index, const ordered_json& value) -> Status {
    switch (index) {
      case 0: link.id = TRY(jr::read_string(value)); break;
      case 1: link.host = TRY(jr::read_string(value)); break;
      case 2: link.url = TRY(jr::read_string(value)); break;
      case 3: link.linkType = TRY(jr::read_string(value)); break;
      case 4: link.supportedBy = TRY(read_text_list(value)); break;
    }
    return {};
  };
  TRY(jr::read_record(v, link_shape, field));
  return link;
}

Result<std::vector<GameLink>> read_links(const ordered_json& v) {
  if (!v.is_array()) return fail(jr::invalid_type(v, "a sequence"));
  std::vector<GameLink> links;
  links.reserve(v.size());
  for (const auto& item : v) links.push_back(TRY(read_link(item)));
  return links;
}

ordered_json optional_json(const auto& value) { return value ? ordered_json(*value) : ordered_json(nullptr); }

}  // namespace

Result<GameHit> game_hit_from_value(const ordered_json& value) {
  GameHit hit;
  auto field = [&hit](std::size_t index, const ordered_json& v) -> Status {
    switch (index) {
      case 0: hit.id = TRY(jr::read_string(v)); break;
      case 1: hit.gameSlug = TRY(jr::read_string(v)); break;
      case 2: hit.title = TRY(jr::read_string(v)); break;
      case 3: hit.platform = TRY(jr::read_string(v)); break;
      case 4: hit.source = TRY(jr::read_string(v)); break;
      case 5: hit.host = TRY(jr::read_string(v)); break;
      case 6: hit.url = TRY(jr::read_string(v)); break;
      case 7: hit.linkType = TRY(jr::read_string(v)); break;
      case 8: hit.supportedBy = TRY(read_text_list(v)); break;
      case 9: hit.rawgCover = TRY(jr::read_optional_string(v)); break;
      case 10: hit.cover = TRY(jr::read_optional_string(v)); break;
      case 11: hit.rawgRating = TRY(read_optional_f64(v)); break;
      case 12: hit.rawgReleased = TRY(jr::read_optional_string(v)); break;
      case 13:
        hit.linkCount = static_cast<std::uint32_t>(TRY(jr::read_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32")));
        break;
      case 14: hit.size = TRY(read_optional_u64(v)); break;
      case 15: hit.links = TRY(read_links(v)); break;
    }
    return {};
  };
  TRY(jr::read_record(value, hit_shape, field));
  return hit;
}

Result<std::vector<GameLink>> game_links_from_value(const ordered_json& value) { return read_links(value); }

ordered_json game_link_to_json(const GameLink& link) {
  ordered_json out = ordered_json::object();
  out["id"] = link.id;
  out["host"] = link.host;
  out["url"] = link.url;
  out["linkType"] = link.linkType;
  out["supportedBy"] = link.supportedBy;
  return out;
}

ordered_json game_hit_to_json(const GameHit& hit) {
  ordered_json out = ordered_json::object();
  out["id"] = hit.id;
  out["gameSlug"] = hit.gameSlug;
  out["title"] = hit.title;
  out["platform"] = hit.platform;
  out["source"] = hit.source;
  out["host"] = hit.host;
  out["url"] = hit.url;
  out["linkType"] = hit.linkType;
  out["supportedBy"] = hit.supportedBy;
  out["rawgCover"] = optional_json(hit.rawgCover);
  out["cover"] = optional_json(hit.cover);
  out["rawgRating"] = hit.rawgRating && std::isfinite(*hit.rawgRating) ? ordered_json(*hit.rawgRating) : ordered_json(nullptr);
  out["rawgReleased"] = optional_json(hit.rawgReleased);
  out["linkCount"] = hit.linkCount;
  out["size"] = optional_json(hit.size);
  if (!hit.links.empty()) {
    ordered_json links = ordered_json::array();
    for (const auto& link : hit.links) links.push_back(game_link_to_json(link));
    out["links"] = std::move(links);
  }
  return out;
}

}  // namespace quorvex
