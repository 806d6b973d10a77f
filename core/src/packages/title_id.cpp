#include "quorvex/packages/title_id.hpp"

#include <algorithm>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

constexpr std::size_t id_length = 16;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// All hex digits are ASCII, so such a window is valid UTF-8 as well.
bool is_title_id(std::string_view window) {
  return window.size() == id_length && window.starts_with("0100") && std::ranges::all_of(window, is_hex_digit);
}

}  // namespace

std::optional<std::string> title_id_from_name(std::string_view name) {
  if (name.size() >= id_length + 2) {
    for (std::size_t i = 0; i + id_length + 2 <= name.size(); ++i) {
      if (name[i] == '[' && name[i + id_length + 1] == ']' && is_title_id(name.substr(i + 1, id_length)))
        return text::ascii_lowercase(name.substr(i + 1, id_length));
    }
  }
  for (std::size_t i = 0; i + id_length <= name.size(); ++i) {
    if (is_title_id(name.substr(i, id_length))) return text::ascii_lowercase(name.substr(i, id_length));
  }
  return std::nullopt;
}

}  // namespace quorvex
