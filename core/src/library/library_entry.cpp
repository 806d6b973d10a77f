#include "quorvex/library/library_entry.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json entry_value(const LibraryEntry& entry) {
  nlohmann::ordered_json value;
  value["name"] = entry.name;
  value["title_id"] = optional_text(entry.title_id);
  value["size"] = entry.size;
  value["kind"] = std::string(library_kind_name(entry.kind));
  value["format"] = std::string(package_format_name(entry.format));
  value["location"] = entry.location;
  value["path"] = entry.path;
  value["cover"] = optional_text(entry.cover);
  return value;
}

void dump(const nlohmann::ordered_json& value, std::string& out) {
  out += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string_view library_kind_name(LibraryKind kind) {
  switch (kind) {
    case LibraryKind::Installed: return "installed";
    case LibraryKind::Package: return "package";
    case LibraryKind::Homebrew: return "homebrew";
  }
  return "package";
}

void sort_library_entries(std::vector<LibraryEntry>& entries) {
  std::vector<std::pair<std::string, LibraryEntry>> keyed;
  keyed.reserve(entries.size());
  for (auto& entry : entries) keyed.emplace_back(text::unicode_lowercase(entry.name), std::move(entry));
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, LibraryEntry>::first);
  entries.clear();
  for (auto& [key, entry] : keyed) entries.push_back(std::move(entry));
}

void write_library_entry_json(const LibraryEntry& entry, std::string& out) { dump(entry_value(entry), out); }

void write_library_entries_json(const std::vector<LibraryEntry>& entries, std::string& out) {
  auto array = nlohmann::ordered_json::array();
  for (const auto& entry : entries) array.push_back(entry_value(entry));
  dump(array, out);
}

}  // namespace quorvex
