#include "files/path_text.hpp"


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

}  // namespace quorvex::files
