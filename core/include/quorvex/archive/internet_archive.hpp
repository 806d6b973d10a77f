#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvex/core/error.hpp"
#include "quorvex/http/service_base.hpp"

namespace quorvex {

// The API base, https://archive.org: the host of both requests.
[[nodiscard]] ServiceBase& internet_archive_base();

// One search hit.
struct IaItem {
  std::string id;
  std::string title;
  std::uint64_t files_count = 0;
  std::uint64_t size_bytes = 0;

  bool operator==(const IaItem&) const = default;
};

// One package file of an item.
struct IaFile {
  std::string name;
  std::uint64_t size_bytes = 0;
  std::string url;

  bool operator==(const IaFile&) const = default;
};

// Searches software items for the console's packages; at most 100 rows, 0 asks for 1.
[[nodiscard]] Result<std::vector<IaItem>> search_ia_items(std::string_view query, std::uint32_t rows);
// The item's files whose names end in a package or archive extension, in the reply's order.
[[nodiscard]] Result<std::vector<IaFile>> list_ia_files(std::string_view id);

// The parts of the two calls that need no network, for tests.
[[nodiscard]] std::string ia_search_url(std::string_view base, std::string_view query, std::uint32_t rows);
[[nodiscard]] std::vector<IaItem> ia_items_from_reply(const nlohmann::ordered_json& reply);
[[nodiscard]] std::vector<IaFile> ia_files_from_reply(const nlohmann::ordered_json& reply, std::string_view base,
                                                      std::string_view id);

[[nodiscard]] nlohmann::ordered_json ia_item_to_json(const IaItem& item);
[[nodiscard]] nlohmann::ordered_json ia_file_to_json(const IaFile& file);

}  // namespace quorvex
