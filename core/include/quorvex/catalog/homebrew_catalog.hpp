#pragma once

#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvex/catalog/catalog_entry.hpp"
#include "quorvex/http/service_base.hpp"

namespace quorvex {

// Where release lookups go: the public GitHub API.
[[nodiscard]] ServiceBase& github_api_base();

// The catalog: homebrew.json while it is less than a day old and holds the built-in tools (unless
// refresh), else each built-in entry with its latest release looked up anew, one after the other,
// and homebrew.json rewritten. A failed lookup leaves its entry as built in. Never fails.
[[nodiscard]] std::vector<CatalogEntry> load_homebrew_catalog(bool refresh);

// The asset of a release to install for an entry whose NRO is `asset`: the index in `assets`.
[[nodiscard]] std::optional<std::size_t> choose_release_asset(const nlohmann::ordered_json& assets,
                                                             std::string_view asset);

// A cache written at `modified` is fresh at `now` when it is at most 86,399 whole seconds old
// and not from the future.
[[nodiscard]] bool catalog_cache_fresh(timespec modified, timespec now);

}  // namespace quorvex
