#include "quorvex/mtp/storage_entry.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quorvex/mtp/mtp_connection.hpp"

namespace quorvex {

std::vector<StorageEntry> summarize_storages(const std::vector<MtpStorage>& storages) {
  std::vector<StorageEntry> entries;
  entries.reserve(storages.size());
  for (const MtpStorage& s : storages) {
    entries.push_back(StorageEntry{s.info.id, s.info.description, classify_storage(s.info.description),
                                   s.info.free_bytes, s.info.max_capacity, s.info.access_capability == 0x0000});
  }
  return entries;
}

void write_storages_json(const std::vector<StorageEntry>& entries, std::string& out) {
  out += '[';
  bool first = true;
  for (const StorageEntry& e : entries) {
    if (!first) out += ',';
    first = false;
    out += fmt::format("{{\"id\":{},\"description\":", e.id);
    // Bytes that are not UTF-8 become U+FFFD rather than failing the whole reply.
    out += nlohmann::json(e.description).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += fmt::format(",\"kind\":\"{}\",\"free_bytes\":{},\"total_bytes\":{},\"writable\":{}}}",
                       storage_kind_json_name(e.kind), e.free_bytes, e.total_bytes, e.writable);
  }
  out += ']';
}

}  // namespace quorvex
