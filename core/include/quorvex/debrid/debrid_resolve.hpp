#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/debrid/debrid_services.hpp"

namespace quorvex {

// A magnet link, an address ending in ".torrent" or holding "/torrent/" (case counts).
[[nodiscard]] bool is_torrent_link(std::string_view link);

// The address to download a chosen link from. A torrent goes to TorBox or Real-Debrid and their
// answer is final; any other link is offered to the services that support it and comes back
// unchanged when none gives an address. Keys count as set when not empty.
[[nodiscard]] Result<std::string> debrid_resolve(std::string_view link, const std::vector<std::string>& supported_by,
                                                 std::string_view rd_api_key, std::string_view tb_api_key);

}  // namespace quorvex
