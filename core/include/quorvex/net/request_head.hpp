#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/net/line_reader.hpp"

namespace quorvex {

struct RequestLine {
  std::string method;  // empty when the line has no word
  std::string target;  // "/" when the line has fewer than two words
};

struct HeaderField {
  std::string name;   // as sent, not trimmed
  std::string value;  // trimmed of (Unicode) white space
};

// The first two white-space-separated words; further words are ignored.
[[nodiscard]] RequestLine parse_request_line(std::string_view line);
// Split at the first ":"; none when there is no ":".
[[nodiscard]] std::optional<HeaderField> parse_header_line(std::string_view line);
[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// One line that must be UTF-8 (InvalidData otherwise); read failures as from read_line.
[[nodiscard]] Result<std::string> read_text_line(LineReader& reader);
inline constexpr std::size_t no_header_limit = 0;
// Header lines up to an empty line ("\n" or "\r\n") or the end of the stream; lines without ":" are skipped.
// With max_lines, a head of more lines than that (skipped ones counted) fails with InvalidData.
[[nodiscard]] Result<std::vector<HeaderField>> read_header_fields(LineReader& reader,
                                                                  std::size_t max_lines = no_header_limit);
// The value of the last field of that name, compared ignoring ASCII case.
[[nodiscard]] const std::string* find_header(const std::vector<HeaderField>& fields, std::string_view name);

}  // namespace quorvex
