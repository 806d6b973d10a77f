#include "quorvex/net/request_head.hpp"

#include <fmt/format.h>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

RequestLine parse_request_line(std::string_view line) {
  std::string_view words[2] = {{}, "/"};
  std::size_t i = 0;
  for (auto& word : words) {
    while (i < line.size() && is_ascii_space(line[i])) ++i;
    if (i == line.size()) break;
    std::size_t start = i;
    while (i < line.size() && !is_ascii_space(line[i])) ++i;
    word = line.substr(start, i - start);
  }
  return {std::string(words[0]), std::string(words[1])};
}

std::optional<HeaderField> parse_header_line(std::string_view line) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return HeaderField{std::string(line.substr(0, colon)), std::string(text::trim_unicode_whitespace(line.substr(colon + 1)))};
}

Result<std::string> read_text_line(LineReader& reader) {
  std::string line = TRY(reader.read_line());
  if (!text::is_valid_utf8(line)) return fail(CoreError::invalid_data("stream did not contain valid UTF-8"));
  return line;
}

Result<std::vector<HeaderField>> read_header_fields(LineReader& reader, std::size_t max_lines) {
  std::vector<HeaderField> fields;
  for (std::size_t count = 0;; ++count) {
    std::string line = TRY(read_text_line(reader));
    if (line.empty() || line == "\n" || line == "\r\n") return fields;
    if (max_lines != no_header_limit && count == max_lines)
      return fail(CoreError::invalid_data(fmt::format("more than {} header lines", max_lines)));
    if (auto field = parse_header_line(line)) fields.push_back(std::move(*field));
  }
}

const std::string* find_header(const std::vector<HeaderField>& fields, std::string_view name) {
  const std::string* found = nullptr;
  for (const auto& field : fields)
    if (equals_ignoring_ascii_case(field.name, name)) found = &field.value;
  return found;
}

}  // namespace quorvex
