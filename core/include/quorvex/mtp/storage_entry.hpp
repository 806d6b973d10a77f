#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quorvex/mtp/storage_kind.hpp"

namespace quorvex {

struct MtpStorage;

// One console storage as the page and the tools see it.
struct StorageEntry {
  std::uint64_t id = 0;
  std::string description;
  StorageKind kind = StorageKind::Other;
  std::uint64_t free_bytes = 0;
  std::uint64_t total_bytes = 0;
  bool writable = false;  // AccessCapability 0x0000 (read-write) only

  bool operator==(const StorageEntry&) const = default;
};

// One entry per storage, same order, no MTP traffic.
[[nodiscard]] std::vector<StorageEntry> summarize_storages(const std::vector<MtpStorage>& storages);

// Compact JSON array; keys id, description, kind, free_bytes, total_bytes, writable.
void write_storages_json(const std::vector<StorageEntry>& entries, std::string& out);

}  // namespace quorvex
