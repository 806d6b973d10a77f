#include "quorvex/netinstall/http_range.hpp"

#include <fmt/format.h>

#include "text/unicode_text.hpp"

namespace quorvex {

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<ByteRange> parse_byte_range(std::string_view value, std::uint64_t file_size) {
  value = text::trim_unicode_whitespace(value);
  constexpr std::string_view prefix = "bytes=";
  if (!value.starts_with(prefix)) return std::nullopt;
  value.remove_prefix(prefix.size());
  auto dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto start = parse_decimal_u64(text::trim_unicode_whitespace(value.substr(0, dash)));
  if (!start) return std::nullopt;
  std::string_view end_text = text::trim_unicode_whitespace(value.substr(dash + 1));
  std::uint64_t end;
  if (end_text.empty()) {
    end = file_size == 0 ? 0 : file_size - 1;
  } else {
    auto parsed = parse_decimal_u64(end_text);
    if (!parsed) return std::nullopt;
    end = *parsed;
  }
  if (*start >= file_size || end < *start) return std::nullopt;
  return ByteRange{*start, std::min(end, file_size - 1)};
}

std::string write_response_head(std::uint64_t file_size, std::optional<ByteRange> range) {
  if (!range)
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: {}\r\n"
        "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n",
        file_size);
  return fmt::format(
      "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\nContent-Length: {}\r\n"
      "Content-Range: bytes {}-{}/{}\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n",
      range->end - range->start + 1, range->start, range->end, file_size);
}

}  // namespace quorvex
