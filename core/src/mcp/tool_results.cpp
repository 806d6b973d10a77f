#include "quorvex/mcp/tool_results.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "quorvex/mtp/storage_kind.hpp"
#include "quorvex/packages/package_format.hpp"

namespace quorvex {
namespace {

using json = nlohmann::json;

json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

template <class T, class F>
json array_of(const std::vector<T>& items, F to_value) {
  json out = json::array();
  for (const auto& item : items) out.push_back(to_value(item));
  return out;
}

json game_link_to_value(const GameLink& l) {
  return {{"id", l.id}, {"host", l.host}, {"url", l.url}, {"linkType", l.linkType}, {"supportedBy", l.supportedBy}};
}

json storage_entry_to_value(const StorageEntry& e) {
  return {{"id", e.id},
          {"description", e.description},
          {"kind", std::string(storage_kind_json_name(e.kind))},
          {"free_bytes", e.free_bytes},
          {"total_bytes", e.total_bytes},
          {"writable", e.writable}};
}

}  // namespace

json probe_report_to_value(const ProbeReport& r) {
  return {{"mtp_ok", r.mtp_ok},         {"mtp_serial", r.mtp_serial},
          {"mtp_product", r.mtp_product}, {"storages", storage_entries_to_value(r.storages)},
          {"tinfoil_ok", r.tinfoil_ok}, {"ftp_ok", r.ftp_ok},
          {"ftp_ms", r.ftp_ms},         {"syscon_ok", r.syscon_ok},
          {"message", r.message}};
}

json doctor_checks_to_value(const std::vector<DoctorCheck>& checks) {
  return array_of(checks, [](const DoctorCheck& c) -> json {
    return {{"name", c.name}, {"ok", c.ok}, {"detail", c.detail}};
  });
}

json storage_entries_to_value(const std::vector<StorageEntry>& entries) { return array_of(entries, storage_entry_to_value); }

json file_entries_to_value(const std::vector<FileEntry>& entries) {
  return array_of(entries, [](const FileEntry& e) -> json {
    return {{"name", e.name}, {"path", e.path}, {"is_dir", e.is_dir}, {"size", e.size}};
  });
}

json library_entries_to_value(const std::vector<LibraryEntry>& entries) {
  return array_of(entries, [](const LibraryEntry& e) -> json {
    return {{"name", e.name},
            {"title_id", optional_text(e.title_id)},
            {"size", e.size},
            {"kind", std::string(library_kind_name(e.kind))},
            {"format", std::string(package_format_name(e.format))},
            {"location", e.location},
            {"path", e.path},
            {"cover", optional_text(e.cover)}};
  });
}

json send_result_to_value(const SendResult& r) {
  return {{"transport", r.transport}, {"destination", r.destination}, {"bytes", r.bytes}};
}

json catalog_entries_to_value(const std::vector<CatalogEntry>& entries) {
  return array_of(entries, [](const CatalogEntry& e) -> json {
    return {{"id", e.id},
            {"name", e.name},
            {"description", e.description},
            {"category", e.category},
            {"repo", e.repo},
            {"asset", e.asset},
            {"latest_tag", optional_text(e.latest_tag)},
            {"nro_url", optional_text(e.nro_url)},
            {"published_at", optional_text(e.published_at)},
            {"size_bytes", e.size_bytes}};
  });
}

json game_hits_to_value(const std::vector<GameHit>& hits) {
  return array_of(hits, [](const GameHit& h) -> json {
    json value = {{"id", h.id},
                  {"gameSlug", h.gameSlug},
                  {"title", h.title},
                  {"platform", h.platform},
                  {"source", h.source},
                  {"host", h.host},
                  {"url", h.url},
                  {"linkType", h.linkType},
                  {"supportedBy", h.supportedBy},
                  {"rawgCover", optional_text(h.rawgCover)},
                  {"cover", optional_text(h.cover)},
                  {"rawgRating", h.rawgRating && std::isfinite(*h.rawgRating) ? json(*h.rawgRating) : json(nullptr)},
                  {"rawgReleased", optional_text(h.rawgReleased)},
                  {"linkCount", h.linkCount},
                  {"size", h.size ? json(*h.size) : json(nullptr)}};
    if (!h.links.empty()) value["links"] = array_of(h.links, game_link_to_value);
    return value;
  });
}

}  // namespace quorvex
