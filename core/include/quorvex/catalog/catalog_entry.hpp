#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvex/core/error.hpp"

namespace quorvex {

// One tool of the homebrew catalog with what its latest release offers.
struct CatalogEntry {
  std::string id;
  std::string name;
  std::string description;
  std::string category;
  std::string repo;   // owner/name on GitHub
  std::string asset;  // the NRO expected among the release's assets
  std::optional<std::string> latest_tag;
  std::optional<std::string> nro_url;
  std::optional<std::string> published_at;
  std::uint64_t size_bytes = 0;

  bool operator==(const CatalogEntry&) const = default;
};

[[nodiscard]] CatalogEntry new_catalog_entry(std::string id, std::string name, std::string description, std::string category,
                                             std::string repo, std::string asset);
// The eight built-in tools, in their order.
[[nodiscard]] std::vector<CatalogEntry> builtin_catalog();
// Every id of entries is an id of reference (true for none).
[[nodiscard]] bool catalog_has_ids(std::span<const CatalogEntry> entries, std::span<const CatalogEntry> reference);

// The ten keys in declared order, absent values as null.
[[nodiscard]] nlohmann::ordered_json catalog_entry_value(const CatalogEntry& entry);
[[nodiscard]] nlohmann::ordered_json catalog_value(std::span<const CatalogEntry> entries);
// homebrew.json's reader: a JSON array of entries (objects, or arrays of the ten values).
[[nodiscard]] Result<std::vector<CatalogEntry>> catalog_from_json_text(std::string_view text);

}  // namespace quorvex
