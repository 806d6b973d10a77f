#pragma once

#include <string>
#include <string_view>

#include "quorvex/core/error.hpp"
#include "quorvex/debrid/debrid_services.hpp"

namespace quorvex {

// Creates a torrent and waits for its download address in the user's torrent list.
[[nodiscard]] Result<std::string> tb_fetch_torrent(std::string_view link, std::string_view api_key);
// TorBox's web download of a hoster link; any failure is an error the caller may drop.
[[nodiscard]] Result<std::string> tb_web_download(std::string_view link, std::string_view api_key);

}  // namespace quorvex
