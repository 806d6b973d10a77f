#pragma once

#include <string>
#include <string_view>

#include "quorvex/core/error.hpp"
#include "quorvex/debrid/debrid_services.hpp"

namespace quorvex {

// Adds a torrent link, selects all its files, waits until it is downloaded and unrestricts its
// last link. Blocks for up to the wait's deadline and one more poll.
[[nodiscard]] Result<std::string> rd_fetch_torrent(std::string_view link, std::string_view api_key);
// The direct address of one hoster link.
[[nodiscard]] Result<std::string> rd_unrestrict(std::string_view link, std::string_view api_key);

}  // namespace quorvex
