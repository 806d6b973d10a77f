#include "quorvex/debrid/debrid_resolve.hpp"

#include <algorithm>

#include "quorvex/debrid/real_debrid.hpp"
#include "quorvex/debrid/torbox.hpp"

namespace quorvex {
namespace {

bool names(const std::vector<std::string>& services, std::string_view service) {
  return std::find(services.begin(), services.end(), service) != services.end();
}

}  // namespace

bool is_torrent_link(std::string_view link) {
  return link.starts_with("magnet:") || link.ends_with(".torrent") || link.find("/torrent/") != std::string_view::npos;
}

Result<std::string> debrid_resolve(std::string_view link, const std::vector<std::string>& supported_by,
                                   std::string_view rd_api_key, std::string_view tb_api_key) {
  // Keys are used as stored: a key of blanks counts as set.
  const bool rd_set = !rd_api_key.empty();
  const bool tb_set = !tb_api_key.empty();
  if (is_torrent_link(link)) {
    if (tb_set && (supported_by.empty() || names(supported_by, "torbox")))
      return tb_fetch_torrent(link, tb_api_key);
    if (rd_set) return rd_fetch_torrent(link, rd_api_key);
    return fail(CoreError::message("torrent link needs a connected debrid account (Settings > Debrid)"));
  }
  // A hoster link that no service turns into an address is downloaded as it is.
  if (rd_set && names(supported_by, "realdebrid"))
    if (auto direct = rd_unrestrict(link, rd_api_key)) return direct;
  if (tb_set && names(supported_by, "torbox"))
    if (auto direct = tb_web_download(link, tb_api_key)) return direct;
  return std::string(link);
}

}  // namespace quorvex
