#include "quorvex/debrid/torbox.hpp"

#include <array>
#include <optional>
#include <thread>
#include <vector>

#include "debrid/reply_records.hpp"
#include "quorvex/debrid/debrid_services.hpp"

namespace quorvex {
namespace {

using nlohmann::ordered_json;
namespace jr = json_read;
using webservice::FormFields;

struct TbEnvelope {
  bool success = false;
  ordered_json data;
};

struct TbTorrent {
  std::uint64_t id = 0;
  std::optional<std::string> download_state;
  std::optional<std::string> download_url;
};

constexpr std::array<std::size_t, 3> identity = {0, 1, 2};

constexpr std::array<std::string_view, 2> envelope_fields = {"success", "data"};
constexpr jr::RecordShape envelope_shape{"struct TbEnvelope", envelope_fields, envelope_fields, identity, 0b11, 2};

constexpr std::array<std::string_view, 3> torrent_fields = {"id", "download_state", "download_url"};
constexpr jr::RecordShape torrent_shape{"struct TbTorrent", torrent_fields, torrent_fields, identity, 0b1, 1};

Result<TbEnvelope> read_envelope(const ordered_json& v) {
  TbEnvelope envelope;
  TRY(jr::read_record(v, envelope_shape, [&envelope](std::size_t field, const ordered_json& value) -> Status {
    if (field == 0) envelope.success = TRY(jr::read_bool(value));
    else envelope.data = value;
    return {};
  }));
  return envelope;
}

Result<std::vector<TbTorrent>> read_torrents(const ordered_json& v) {
  if (!v.is_array()) return fail(jr::invalid_type(v, "a sequence"));
  std::vector<TbTorrent> torrents;
  for (const auto& item : v) {
    TbTorrent torrent;
    TRY(jr::read_record(item, torrent_shape, [&torrent](std::size_t field, const ordered_json& value) -> Status {
      switch (field) {
        case 0: torrent.id = TRY(jr::read_u64(value)); break;
        case 1: torrent.download_state = TRY(jr::read_optional_string(value)); break;
        case 2: torrent.download_url = TRY(jr::read_optional_string(value)); break;
      }
      return {};
    }));
    torrents.push_back(std::move(torrent));
  }
  return torrents;
}

Result<TbEnvelope> request_envelope(const std::string& url, std::string_view api_key,
                                    const std::optional<FormFields>& form) {
  auto reply = webservice::bearer_request(url, api_key, form);
  if (!reply) return fail(reply.error().to_core_error());
  return debrid::read_reply(reply->body, read_envelope);
}

std::optional<std::uint64_t> torrent_id_of(const ordered_json& data) {
  if (!data.is_object()) return std::nullopt;
  auto it = data.find("torrent_id");
  if (it == data.end()) return std::nullopt;
  return jr::non_negative_integer(*it);
}

}  // namespace

Result<std::string> tb_fetch_torrent(std::string_view link, std::string_view api_key) {
  const std::string base = torbox_base().get();
  const DebridWait wait = torbox_wait().get();
  // Every torrent link travels in the magnet field, an address too.
  TbEnvelope created = TRY(request_envelope(
      base + "/torrents/createtorrent", api_key,
      FormFields{{"magnet", std::string(link)}, {"seed", "2"}, {"allow_zip", "false"}}));
  auto id = torrent_id_of(created.data);
  if (!id) return fail(CoreError::http("torbox: no torrent id"));

  const auto deadline = std::chrono::steady_clock::now() + wait.deadline;
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline)
      return fail(CoreError::http("torbox: torrent did not finish in 5 minutes"));
    std::this_thread::sleep_for(wait.pause);
    TbEnvelope listed = TRY(request_envelope(base + "/torrents/mylist", api_key, std::nullopt));
    auto torrents = read_torrents(listed.data);
    if (!torrents) return fail(CoreError::http("torbox list: " + torrents.error().detail()));
    for (const auto& torrent : *torrents) {
      if (torrent.id != *id) continue;
      if (torrent.download_url && !torrent.download_url->empty()) return *torrent.download_url;
      if (torrent.download_state == "error" || torrent.download_state == "no_download_links")
        return fail(CoreError::http("torbox torrent state: " + *torrent.download_state));
      break;  // only the first entry of the id counts
    }
  }
}

Result<std::string> tb_web_download(std::string_view link, std::string_view api_key) {
  TbEnvelope reply = TRY(request_envelope(torbox_base().get() + "/webdl/createwebdl", api_key,
                                          FormFields{{"link", std::string(link)}, {"as_queued", "false"}}));
  if (reply.success && reply.data.is_object()) {
    auto url = reply.data.find("download_url");
    if (url != reply.data.end() && url->is_string()) return url->get<std::string>();
  }
  return fail(CoreError::http("torbox web download gave no address"));
}

}  // namespace quorvex
