#include <algorithm>
#include <string_view>

#include "quorvex/gameindex/store_download.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

constexpr std::size_t max_name_chars = 180;
constexpr std::string_view reserved_chars = "\"*/:<>?\\|";

std::string_view last_segment(std::string_view url) {
  std::string_view path = url.substr(0, url.find('?'));
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view guessed_extension(const GameHit& hit, std::string_view url) {
  if (url.starts_with("magnet:") || hit.linkType == "magnet") return "torrent";
  if (url.find(".pkg") != std::string_view::npos) return "pkg";
  if (url.find(".iso") != std::string_view::npos) return "iso";
  return "zip";
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::string replaced(text);
  std::replace_if(replaced.begin(), replaced.end(), [](char c) { return reserved_chars.find(c) != std::string_view::npos; },
                  '_');
  std::string_view name = text::trim_unicode_whitespace(replaced);
  while (name.starts_with('.')) name.remove_prefix(1);
  if (name.empty()) return "download";
  // Cut after 180 characters, not bytes, so a character is never split.
  std::size_t pos = 0;
  for (std::size_t chars = 0; chars < max_name_chars && pos < name.size(); ++chars) (void)text::decode_utf8(name, pos);
  return std::string(name.substr(0, pos));
}

std::string store_download_name(const GameHit& hit, std::string_view url) {
  std::string_view segment = last_segment(url);
  // Not percent-decoded: the segment is used as the server spelt it.
  if (segment.size() > 4 && segment.find('.') != std::string_view::npos) return sanitize_file_name(segment);
  return sanitize_file_name(hit.title) + "." + std::string(guessed_extension(hit, url));
}

}  // namespace quorvex
