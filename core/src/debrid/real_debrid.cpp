#include "quorvex/debrid/real_debrid.hpp"

#include <array>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "debrid/reply_records.hpp"
#include "quorvex/debrid/debrid_services.hpp"

namespace quorvex {
namespace {

using nlohmann::ordered_json;
namespace jr = json_read;

struct RdTorrentInfo {
  std::string status;
  std::vector<std::string> links;
};

constexpr std::array<std::size_t, 3> identity = {0, 1, 2};

constexpr std::array<std::string_view, 1> add_fields = {"id"};
constexpr jr::RecordShape add_shape{"struct RdTorrentAdd", add_fields, add_fields, identity, 0b1, 1};

constexpr std::array<std::string_view, 3> info_fields = {"status", "files", "links"};
constexpr jr::RecordShape info_shape{"struct RdTorrentInfo", info_fields, info_fields, identity, 0b111, 3};

constexpr std::array<std::string_view, 2> file_fields = {"id", "bytes"};
constexpr jr::RecordShape file_shape{"struct RdFile", file_fields, file_fields, identity, 0b11, 2};

constexpr std::array<std::string_view, 1> unrestrict_fields = {"download"};
constexpr jr::RecordShape unrestrict_shape{"struct RdUnrestrict", unrestrict_fields, unrestrict_fields, identity, 0b1,
                                           1};

// A record of one text field.
Result<std::string> read_single_text(const ordered_json& v, const jr::RecordShape& shape) {
  std::string text;
  TRY(jr::read_record(v, shape, [&text](std::size_t, const ordered_json& value) -> Status {
    text = TRY(jr::read_string(value));
    return {};
  }));
  return text;
}

// The files are checked, not kept.
Status check_files(const ordered_json& v) {
  if (!v.is_array()) return fail(jr::invalid_type(v, "a sequence"));
  for (const auto& file : v)
    TRY(jr::read_record(file, file_shape, [](std::size_t, const ordered_json& value) -> Status {
      TRY(jr::read_u64(value));
      return {};
    }));
  return {};
}

Result<RdTorrentInfo> read_info(const ordered_json& v) {
  RdTorrentInfo info;
  TRY(jr::read_record(v, info_shape, [&info](std::size_t field, const ordered_json& value) -> Status {
    switch (field) {
      case 0: info.status = TRY(jr::read_string(value)); break;
      case 1: TRY(check_files(value)); break;
      case 2:
        if (!value.is_array()) return fail(jr::invalid_type(value, "a sequence"));
        for (const auto& link : value) info.links.push_back(TRY(jr::read_string(link)));
        break;
    }
    return {};
  }));
  return info;
}

using webservice::FormFields;

}  // namespace

Result<std::string> rd_fetch_torrent(std::string_view link, std::string_view api_key) {
  const std::string base = real_debrid_base().get();
  const DebridWait wait = real_debrid_wait().get();
  auto added = webservice::bearer_request(base + "/torrents/addMagnet", api_key, FormFields{{"magnet", std::string(link)}});
  if (!added) return fail(added.error().to_core_error());
  std::string id = TRY(debrid::read_reply(added->body, [](const ordered_json& v) { return read_single_text(v, add_shape); }));

  // The torrent id goes into the paths as the service gave it.
  auto selected = webservice::bearer_request(fmt::format("{}/torrents/selectFiles/{}", base, id), api_key,
                                           FormFields{{"files", "all"}});
  if (!selected) return fail(selected.error().to_core_error());
  // Whatever the selection answers is dropped, but it must be JSON.
  TRY(read_json_reply(selected->body));

  const auto deadline = std::chrono::steady_clock::now() + wait.deadline;
  const std::string info_url = fmt::format("{}/torrents/info/{}", base, id);
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline)
      return fail(CoreError::http("real-debrid: torrent did not finish in 4 minutes"));
    std::this_thread::sleep_for(wait.pause);
    auto reply = webservice::bearer_request(info_url, api_key, std::nullopt);
    if (!reply) return fail(reply.error().to_core_error());
    RdTorrentInfo info = TRY(debrid::read_reply(reply->body, read_info));
    if (info.status == "downloaded" && !info.links.empty()) return rd_unrestrict(info.links.back(), api_key);
    if (info.status == "error" || info.status == "dead")
      return fail(CoreError::http("real-debrid torrent status: " + info.status));
  }
}

Result<std::string> rd_unrestrict(std::string_view link, std::string_view api_key) {
  auto reply = webservice::bearer_request(real_debrid_base().get() + "/unrestrict/link", api_key,
                                        FormFields{{"link", std::string(link)}});
  if (!reply) {
    if (reply.error().kind == HttpError::Kind::Status)
      return fail(CoreError::http(fmt::format("real-debrid {}", reply.error().status)));
    return fail(CoreError::http("real-debrid: " + reply.error().text));
  }
  return debrid::read_reply(reply->body, [](const ordered_json& v) { return read_single_text(v, unrestrict_shape); });
}

}  // namespace quorvex
