#include "quorvex/archive/internet_archive.hpp"

#include <array>

#include <fmt/format.h>

#include "core/json_read.hpp"
#include "quorvex/core/unsigned_decimal.hpp"
#include "quorvex/http/percent_encode.hpp"
#include "text/unicode_text.hpp"
#include "webservice/service_request.hpp"

namespace quorvex {
namespace {

using nlohmann::ordered_json;

// The console's package files, and archives that usually carry them.
constexpr std::array<std::string_view, 6> kept_extensions = {".nsp", ".xci", ".nsz", ".xcz", ".nro", ".zip"};

std::uint64_t integer_or_zero(const ordered_json& v) { return json_read::non_negative_integer(v).value_or(0); }

// A size given as a number or as decimal text; anything else is 0.
std::uint64_t size_or_zero(const ordered_json& v) {
  if (v.is_string()) return parse_unsigned_decimal(v.get_ref<const std::string&>()).value_or(0);
  return integer_or_zero(v);
}

const ordered_json* member(const ordered_json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The host of an absolute URL: no scheme, user, port or path.
std::string host_name(std::string_view url) {
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (url.starts_with('[')) return std::string(url.substr(0, url.find(']') + 1));
  return std::string(url.substr(0, url.find(':')));
}

bool is_package_name(std::string_view name) {
  std::string lower = text::ascii_lowercase(name);
  for (auto ext : kept_extensions)
    if (lower.ends_with(ext)) return true;
  return false;
}

}  // namespace

std::string ia_search_url(std::string_view base, std::string_view query, std::uint32_t rows) {
  // The console's packages are filed under its name; the rest of the search is the archive's software.
  std::string text = text::trim_unicode_whitespace(query).empty() ? std::string("Nintendo Switch")
                                                                    : fmt::format("{} AND Nintendo Switch", query);
  text = fmt::format("{} AND mediatype:(software)", text);
  std::uint32_t asked = rows == 0 ? 1 : std::min<std::uint32_t>(rows, 100);
  return fmt::format(
      "{}/advancedsearch.php?q={}&fl%5B%5D=identifier&fl%5B%5D=title&fl%5B%5D=item_size&fl%5B%5D=files_count"
      "&rows={}&page=1&output=json",
      base, percent_encode(text), asked);
}

std::vector<IaItem> ia_items_from_reply(const ordered_json& reply) {
  std::vector<IaItem> items;
  const ordered_json* response = member(reply, "response");
  const ordered_json* docs = response ? member(*response, "docs") : nullptr;
  if (!docs || !docs->is_array()) return items;
  for (const auto& doc : *docs) {
    const ordered_json* id = member(doc, "identifier");
    if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
    IaItem item;
    item.id = id->get<std::string>();
    const ordered_json* title = member(doc, "title");
    item.title = title && title->is_string() ? title->get<std::string>() : item.id;
    if (const ordered_json* count = member(doc, "files_count")) item.files_count = integer_or_zero(*count);
    if (const ordered_json* size = member(doc, "item_size")) item.size_bytes = size_or_zero(*size);
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<IaFile> ia_files_from_reply(const ordered_json& reply, std::string_view base, std::string_view id) {
  std::vector<IaFile> files;
  if (!reply.is_object()) return files;
  const ordered_json* server = member(reply, "server");
  const ordered_json* dir = member(reply, "dir");
  const ordered_json* list = member(reply, "files");
  std::string server_text = server && server->is_string() ? server->get<std::string>() : host_name(base);
  std::string dir_text = dir && dir->is_string() ? dir->get<std::string>() : std::string(id);
  if (!list || !list->is_array()) return files;
  for (const auto& entry : *list) {
    const ordered_json* name = member(entry, "name");
    if (!name || !name->is_string() || !is_package_name(name->get_ref<const std::string&>())) continue;
    IaFile file;
    file.name = name->get<std::string>();
    if (const ordered_json* size = member(entry, "size")) file.size_bytes = size_or_zero(*size);
    // dir goes in as it stands, so a dir beginning with "/" gives two slashes after the host.
    file.url = fmt::format("https://{}/{}/{}", server_text, dir_text, percent_encode(file.name));
    files.push_back(std::move(file));
  }
  return files;
}

ServiceBase& internet_archive_base() {
  static ServiceBase base("https://archive.org");
  return base;
}

Result<std::vector<IaItem>> search_ia_items(std::string_view query, std::uint32_t rows) {
  auto reply = TRY(webservice::get_json(ia_search_url(internet_archive_base().get(), query, rows), webservice::index_timeout));
  return ia_items_from_reply(reply);
}

Result<std::vector<IaFile>> list_ia_files(std::string_view id) {
  const std::string base = internet_archive_base().get();
  auto reply = TRY(webservice::get_json(fmt::format("{}/metadata/{}", base, percent_encode(id)), webservice::index_timeout));
  return ia_files_from_reply(reply, base, id);
}

ordered_json ia_item_to_json(const IaItem& item) {
  ordered_json out = ordered_json::object();
  out["id"] = item.id;
  out["title"] = item.title;
  out["files_count"] = item.files_count;
  out["size_bytes"] = item.size_bytes;
  return out;
}

ordered_json ia_file_to_json(const IaFile& file) {
  ordered_json out = ordered_json::object();
  out["name"] = file.name;
  out["size_bytes"] = file.size_bytes;
  out["url"] = file.url;
  return out;
}

}  // namespace quorvex
