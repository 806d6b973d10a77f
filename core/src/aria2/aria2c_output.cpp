#include "quorvex/aria2/aria2c_output.hpp"

#include "quorvex/core/unsigned_decimal.hpp"

namespace quorvex {
namespace {

constexpr std::size_t tail_lines = 4;

// aria2c colours its log levels even into a pipe.
std::string without_escapes(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() && !(line[i] >= '@' && line[i] <= '~')) ++i;
      continue;
    }
    out.push_back(line[i]);
  }
  return out;
}

}  // namespace

std::optional<std::uint64_t> aria2c_percentage(std::string_view line) {
  // Only the readout: its log lines quote URIs, where "(" and "%" are common.
  if (!line.starts_with("[#") || !line.ends_with(']')) return std::nullopt;
  auto space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view sizes = line.substr(space + 1);
  sizes = sizes.substr(0, sizes.find_first_of(" ]"));
  auto open = sizes.find('(');
  if (open == std::string_view::npos || !sizes.ends_with("%)")) return std::nullopt;
  if (sizes.substr(0, open).find('/') == std::string_view::npos) return std::nullopt;
  auto percent = parse_unsigned_decimal(sizes.substr(open + 1, sizes.size() - open - 3));
  if (!percent || *percent > 100) return std::nullopt;
  return percent;
}

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void Aria2cLogLines::add(std::string_view line) {
  if (results_) return;
  if (line.starts_with("Download Results:")) {
    results_ = true;
    return;
  }
  std::string clean = without_escapes(line);
  if (clean.find_first_not_of(" \t") == std::string::npos || clean.starts_with("[#")) return;
  lines_.push_back(std::move(clean));
  // Only the end is ever used.
  if (lines_.size() > 2 * tail_lines) lines_.erase(lines_.begin(), lines_.end() - tail_lines);
}

std::string aria2c_error_tail(std::string_view standard_error, const std::vector<std::string>& log_lines) {
  std::vector<std::string> lines;
  if (!standard_error.empty()) {
    for (auto line : output_lines(standard_error)) lines.emplace_back(line);
  } else {
    lines = log_lines;
  }
  std::string tail;
  std::size_t taken = 0;
  for (auto it = lines.rbegin(); it != lines.rend() && taken < tail_lines; ++it, ++taken) {
    if (taken > 0) tail += "; ";
    tail += *it;
  }
  return tail;
}

bool aria2c_tail_names_ranges(std::string_view tail) {
  return tail.find("Range") != std::string_view::npos || tail.find("range") != std::string_view::npos ||
         tail.find("416") != std::string_view::npos;
}

}  // namespace quorvex
