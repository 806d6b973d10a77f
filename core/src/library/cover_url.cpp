#include "quorvex/library/cover_url.hpp"

#include <fmt/format.h>

#include "text/unicode_text.hpp"

namespace quorvex {

std::optional<std::string> cover_url(std::string_view covers_base, std::string_view title_id) {
  std::string_view base = text::trim_unicode_whitespace(covers_base);
  while (base.ends_with('/')) base.remove_suffix(1);
  if (base.empty()) return std::nullopt;
  const std::string id = text::unicode_uppercase(text::trim_unicode_whitespace(title_id));
  if (id.size() != 16) return std::nullopt;
  return fmt::format("{}/switch/repo/COV/{}.JPG", base, id);
}

}  // namespace quorvex
