#include "quorvex/files/file_entry.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "text/unicode_text.hpp"

namespace quorvex {

bool listing_order(const FileEntry& a, const FileEntry& b) {
  if (a.is_dir != b.is_dir) return a.is_dir;
  return text::unicode_lowercase(a.name) < text::unicode_lowercase(b.name);
}

void sort_listing(std::vector<FileEntry>& entries) {
  struct Keyed {
    std::string lowered;
    FileEntry entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(entries.size());
  for (FileEntry& e : entries) {
    std::string lowered = text::unicode_lowercase(e.name);
    keyed.push_back({std::move(lowered), std::move(e)});
  }
  std::ranges::stable_sort(keyed, [](const Keyed& a, const Keyed& b) {
    if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
    return a.lowered < b.lowered;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) entries[i] = std::move(keyed[i].entry);
}

}  // namespace quorvex
