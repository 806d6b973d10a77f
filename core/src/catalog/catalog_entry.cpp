#include "quorvex/catalog/catalog_entry.hpp"

#include <array>

#include "core/json_read.hpp"

namespace quorvex {
namespace {

using ojson = nlohmann::ordered_json;

constexpr std::array<std::string_view, 10> keys = {"id",         "name",    "description",  "category",  "repo",
                                                   "asset",      "latest_tag", "nro_url", "published_at", "size_bytes"};
constexpr std::size_t required_fields = 6;

ojson optional_text(const std::optional<std::string>& text) { return text ? ojson(*text) : ojson(nullptr); }

// One field of an entry from its place in `keys`.
Status read_field(CatalogEntry& entry, std::size_t index, const ojson& value) {
  std::string* texts[] = {&entry.id, &entry.name, &entry.description, &entry.category, &entry.repo, &entry.asset};
  std::optional<std::string>* optionals[] = {&entry.latest_tag, &entry.nro_url, &entry.published_at};
  if (index < required_fields) {
    *texts[index] = TRY(json_read::read_string(value));
  } else if (index < keys.size() - 1) {
    *optionals[index - required_fields] = TRY(json_read::read_optional_string(value));
  } else {
    entry.size_bytes = TRY(json_read::read_u64(value));
  }
  return {};
}

Result<CatalogEntry> entry_from_value(const ojson& value) {
  CatalogEntry entry;
  if (value.is_array()) {
    if (value.size() != keys.size()) return fail(json_read::invalid_length(value.size(), "struct CatalogEntry with 10 elements"));
    for (std::size_t i = 0; i < keys.size(); ++i) TRY(read_field(entry, i, value[i]));
    return entry;
  }
  if (!value.is_object()) return fail(json_read::invalid_type(value, "struct CatalogEntry"));
  std::array<bool, keys.size()> seen{};
  TRY(json_read::read_object_fields(value, keys, seen,
                                    [&entry](std::size_t index, const ojson& v) { return read_field(entry, index, v); }));
  for (std::size_t i = 0; i < required_fields; ++i)
    if (!seen[i]) return fail(CoreError::json("missing field `" + std::string(keys[i]) + "`"));
  return entry;
}

}  // namespace

CatalogEntry new_catalog_entry(std::string id, std::string name, std::string description, std::string category,
                               std::string repo, std::string asset) {
  return {std::move(id), std::move(name), std::move(description), std::move(category), std::move(repo), std::move(asset)};
}

std::vector<CatalogEntry> builtin_catalog() {
  return {
      new_catalog_entry("hb-appstore", "Homebrew App Store", "Browse and install homebrew from the console itself.", "store",
                        "fortheusers/hb-appstore", "appstore.nro"),
      new_catalog_entry("ftpd", "ftpd", "Minimal FTP server for the SD card. The app's FTP transport talks to this.", "tool",
                        "mtheall/ftpd", "ftpd.nro"),
      new_catalog_entry("sys-con", "sys-con",
                        "USB and network controller support. Set network_controller=1 to use the app's virtual pad.", "system",
                        "cathery/sys-con", "sys-con.nro"),
      new_catalog_entry("nx-shell", "NX-Shell", "File manager with copy, move, delete and archive support.", "tool",
                        "joel16/NX-Shell", "NX-Shell.nro"),
      new_catalog_entry("dbi", "DBI", "Installer and MTP responder. Its MTP mode is the app's primary USB transport.",
                        "installer", "rashevskyv/dbi", "DBI.nro"),
      new_catalog_entry("awoo", "Awoo Installer", "Installs NSP, NSZ, XCI and XCZ over USB or the LAN.", "installer",
                        "Huntereb/Awoo-Installer", "Awoo-Installer.nro"),
      new_catalog_entry("sys-ftpd", "sys-ftpd", "Background FTP server, so FTP stays available while a game runs.", "tool",
                        "cathery/sys-ftpd-light", "sys-ftpd.nro"),
      new_catalog_entry("nxthemes", "NXThemes Installer", "Installs custom themes from the SD card.", "system",
                        "exelix11/SwitchThemeInjector", "NXThemesInstaller.nro"),
  };
}

bool catalog_has_ids(std::span<const CatalogEntry> entries, std::span<const CatalogEntry> reference) {
  for (const auto& entry : entries) {
    bool known = false;
    for (const auto& r : reference) known = known || r.id == entry.id;
    if (!known) return false;
  }
  return true;
}

nlohmann::ordered_json catalog_entry_value(const CatalogEntry& entry) {
  ojson value = ojson::object();
  value["id"] = entry.id;
  value["name"] = entry.name;
  value["description"] = entry.description;
  value["category"] = entry.category;
  value["repo"] = entry.repo;
  value["asset"] = entry.asset;
  value["latest_tag"] = optional_text(entry.latest_tag);
  value["nro_url"] = optional_text(entry.nro_url);
  value["published_at"] = optional_text(entry.published_at);
  value["size_bytes"] = entry.size_bytes;
  return value;
}

nlohmann::ordered_json catalog_value(std::span<const CatalogEntry> entries) {
  ojson list = ojson::array();
  for (const auto& entry : entries) list.push_back(catalog_entry_value(entry));
  return list;
}

Result<std::vector<CatalogEntry>> catalog_from_json_text(std::string_view text) {
  ojson value = TRY(json_read::parse_keeping_duplicates(text));
  if (!value.is_array()) return fail(json_read::invalid_type(value, "a sequence"));
  std::vector<CatalogEntry> entries;
  for (const auto& item : value) entries.push_back(TRY(entry_from_value(item)));
  return entries;
}

}  // namespace quorvex
