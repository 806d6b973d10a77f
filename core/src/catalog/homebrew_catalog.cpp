#include "quorvex/catalog/homebrew_catalog.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "quorvex/config/folders.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/files/create_folder_all.hpp"
#include "quorvex/http/http_request.hpp"
#include "quorvex/http/json_reply.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

constexpr std::string_view user_agent = "quorvex-switch/0.1.1";
constexpr auto lookup_timeout = std::chrono::seconds(20);
constexpr std::size_t release_body_limit = 10 * 1024 * 1024;
constexpr std::int64_t day_seconds = 86400;

bool ends_with_nro(std::string_view name) {
  return name.size() >= 4 && text::ascii_lowercase(name.substr(name.size() - 4)) == ".nro";
}

std::filesystem::path cache_file() { return cache_folder() / "homebrew.json"; }

std::optional<std::vector<CatalogEntry>> read_fresh_cache(const std::vector<CatalogEntry>& builtin) {
  const auto path = cache_file();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (!catalog_cache_fresh(st.st_mtim, now)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  if (!text::is_valid_utf8(text)) return std::nullopt;
  auto entries = catalog_from_json_text(text);
  if (!entries || entries->size() != builtin.size() || !catalog_has_ids(*entries, builtin)) return std::nullopt;
  return std::move(*entries);
}

// In place, without a temporary file; a failure only means no cache.
void write_cache(const std::vector<CatalogEntry>& entries) {
  (void)create_folder_all(cache_folder());
  const std::string text = catalog_value(entries).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  int fd = ::open(cache_file().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  UniqueFd file(fd);
  (void)write_all(file.get(), text);
}

// The entry with its latest release, or nothing when any step fails.
std::optional<CatalogEntry> with_latest_release(const CatalogEntry& entry) {
  HttpRequest request;
  request.url = github_api_base().get() + "/repos/" + entry.repo + "/releases/latest";
  request.headers.emplace_back("User-Agent", std::string(user_agent));
  request.timeout = lookup_timeout;
  request.body_limit = release_body_limit;
  auto reply = http_request(request);
  if (!reply || !text::is_valid_utf8(reply->body)) return std::nullopt;
  auto read = read_json_reply(reply->body);
  if (!read) return std::nullopt;
  const nlohmann::ordered_json& release = *read;
  if (!release.is_object() || release.empty()) return std::nullopt;
  auto tag = release.find("tag_name");
  auto assets = release.find("assets");
  if (tag == release.end() || !tag->is_string()) return std::nullopt;
  if (assets == release.end() || !assets->is_array() || assets->empty()) return std::nullopt;
  auto chosen = choose_release_asset(*assets, entry.asset);
  if (!chosen) return std::nullopt;
  const auto& asset = (*assets)[*chosen];
  auto url = asset.find("browser_download_url");
  if (url == asset.end() || !url->is_string()) return std::nullopt;

  CatalogEntry found = entry;
  found.latest_tag = tag->get<std::string>();
  found.nro_url = url->get<std::string>();
  auto published = release.find("published_at");
  found.published_at = published != release.end() && published->is_string() ? published->get<std::string>() : "";
  auto size = asset.find("size");
  found.size_bytes = size != asset.end() && size->is_number_unsigned() ? size->get<std::uint64_t>() : 0;
  return found;
}

}  // namespace

ServiceBase& github_api_base() {
  static ServiceBase base("https://api.github.com");
  return base;
}

std::optional<std::size_t> choose_release_asset(const nlohmann::ordered_json& assets, std::string_view asset) {
  const std::string wanted = text::ascii_lowercase(asset);
  std::optional<std::size_t> first_nro;
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const auto& item = assets[i];
    if (!item.is_object()) continue;
    auto name = item.find("name");
    if (name == item.end() || !name->is_string()) continue;
    const auto& text = name->get_ref<const std::string&>();
    if (text.empty() || !ends_with_nro(text)) continue;
    // Equal ignoring case is a case of containing it, lower-cased.
    if (text::ascii_lowercase(text).find(wanted) != std::string::npos) return i;
    if (!first_nro) first_nro = i;
  }
  return first_nro;
}

bool catalog_cache_fresh(timespec modified, timespec now) {
  std::int64_t seconds = static_cast<std::int64_t>(now.tv_sec) - modified.tv_sec;
  std::int64_t nanos = static_cast<std::int64_t>(now.tv_nsec) - modified.tv_nsec;
  if (nanos < 0) {
    --seconds;
    nanos += 1000000000;
  }
  return seconds >= 0 && seconds < day_seconds;
}

std::vector<CatalogEntry> load_homebrew_catalog(bool refresh) {
  const auto builtin = builtin_catalog();
  if (!refresh) {
    if (auto cached = read_fresh_cache(builtin)) return std::move(*cached);
  }
  std::vector<CatalogEntry> entries;
  for (const auto& entry : builtin) entries.push_back(with_latest_release(entry).value_or(entry));
  write_cache(entries);
  return entries;
}

}  // namespace quorvex
