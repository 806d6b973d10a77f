#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvex {

// One entry of a console or local folder listing.
struct FileEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::uint64_t size = 0;

  bool operator==(const FileEntry&) const = default;
};

// Folders first, then names after full Unicode lowercasing, byte by byte on their UTF-8.
// A strict "less than" for a stable sort: equal lowered names keep the listing's order.
[[nodiscard]] bool listing_order(const FileEntry& a, const FileEntry& b);

// Stable sort by listing_order, lowering each name once.
void sort_listing(std::vector<FileEntry>& entries);

}  // namespace quorvex
