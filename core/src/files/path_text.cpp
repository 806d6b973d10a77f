#include "files/path_text.hpp"

#include <algorithm>

#include "text/unicode_text.hpp"

namespace quorvex::files {

std::optional<std::string> last_name_text(const std::filesystem::path& path) {
  std::optional<std::string> last;
  for (const auto& component : path) {
    const std::string& s = component.native();
    if (s.empty() || s == "." || s == "/") continue;
    last = s;
  }
  if (!last || *last == "..") return std::nullopt;
  return text::lossy_utf8_text(*last);
}

std::string join_console_path(std::string_view base, const std::filesystem::path& relative) {
  while (base.ends_with('/')) base.remove_suffix(1);
  std::string rel = text::lossy_utf8_text(relative.native());
  std::ranges::replace(rel, '\\', '/');
  std::string out(base);
  out += '/';
  out += rel;
  return out;
}

}  // namespace quorvex::files
