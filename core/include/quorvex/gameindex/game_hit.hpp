#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvex/core/error.hpp"

namespace quorvex {

// One download link of a game of the index. Field names keep the service's camel-case keys.
struct GameLink {
  std::string id;
  std::string host;
  std::string url;
  std::string linkType;
  std::vector<std::string> supportedBy;

  bool operator==(const GameLink&) const = default;
};

// One game of the index.
struct GameHit {
  std::string id;
  std::string gameSlug;
  std::string title;
  std::string platform;
  std::string source;
  std::string host;
  std::string url;
  std::string linkType;
  std::vector<std::string> supportedBy;
  std::optional<std::string> rawgCover;
  std::optional<std::string> cover;
  std::optional<double> rawgRating;
  std::optional<std::string> rawgReleased;
  std::uint32_t linkCount = 0;
  std::optional<std::uint64_t> size;
  std::vector<GameLink> links;

  bool operator==(const GameHit&) const = default;
};

// Record readers: an object (unknown keys ignored, "slug" accepted for gameSlug, a repeated key
// refused) or an array of the values in field order. Failures are Json errors with the reader's
// message. Values read from reply text keep repeated keys only when parsed with duplicates kept.
[[nodiscard]] Result<GameHit> game_hit_from_value(const nlohmann::ordered_json& value);
[[nodiscard]] Result<std::vector<GameLink>> game_links_from_value(const nlohmann::ordered_json& value);

// The page's form: every key in declared order, absent optionals as null, no "links" key when empty.
[[nodiscard]] nlohmann::ordered_json game_hit_to_json(const GameHit& hit);
[[nodiscard]] nlohmann::ordered_json game_link_to_json(const GameLink& link);

}  // namespace quorvex
