#include "quorvex/packages/split_names.hpp"

#include <sys/stat.h>

#include <array>

#include <fmt/format.h>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

constexpr std::array<std::string_view, 6> part_extensions = {".nsp", ".xci", ".nsz", ".xcz", ".nro", ".iso"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_regular_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<unsigned> split_part_index(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() != dot + 3) return std::nullopt;
  if (!is_digit(name[dot + 1]) || !is_digit(name[dot + 2])) return std::nullopt;
  const std::string stem = text::ascii_lowercase(name.substr(0, dot));
  for (auto ext : part_extensions)
    if (stem.ends_with(ext)) return static_cast<unsigned>((name[dot + 1] - '0') * 10 + (name[dot + 2] - '0'));
  return std::nullopt;
}

std::string split_base_name(std::string_view name) {
  if (split_part_index(name)) return std::string(name.substr(0, name.size() - 3));
  return std::string(name);
}

std::string split_part_path(std::string_view base_path, std::size_t index) {
  return fmt::format("{}.{:02}", base_path, index);
}

std::vector<std::string> find_split_parts(std::string_view base_path) {
  std::vector<std::string> parts;
  for (std::size_t n = 0; n < max_split_parts; ++n) {
    std::string path = split_part_path(base_path, n);
    if (!is_regular_file(path)) break;
    parts.push_back(std::move(path));
  }
  return parts;
}

}  // namespace quorvex
