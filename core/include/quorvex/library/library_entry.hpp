#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/packages/package_format.hpp"

namespace quorvex {

enum class LibraryKind : std::uint8_t { Installed = 0, Package = 1, Homebrew = 2 };

// "installed", "package" or "homebrew".
[[nodiscard]] std::string_view library_kind_name(LibraryKind kind);

// One title of the library, on the console or in the download folder.
struct LibraryEntry {
  std::string name;  // file name without a split-part suffix
  std::optional<std::string> title_id;
  std::uint64_t size = 0;
  LibraryKind kind = LibraryKind::Package;
  PackageFormat format = PackageFormat::Unknown;  // of the full file name
  std::string location;                           // "Installed games" or "local"
  std::string path;
  std::optional<std::string> cover;

  bool operator==(const LibraryEntry&) const = default;
};

// Stable, by name after Unicode lowercasing, compared byte by byte.
void sort_library_entries(std::vector<LibraryEntry>& entries);

// Compact JSON, keys in field order.
void write_library_entry_json(const LibraryEntry& entry, std::string& out);
void write_library_entries_json(const std::vector<LibraryEntry>& entries, std::string& out);

}  // namespace quorvex
