#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

// An inclusive byte range of a file.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  bool operator==(const ByteRange&) const = default;
};

// One "bytes=start-end" or "bytes=start-" range within the file; none for anything else (suffix
// ranges, lists, ranges starting at or past the end), which is answered with the whole file.
[[nodiscard]] std::optional<ByteRange> parse_byte_range(std::string_view value, std::uint64_t file_size);
// The 206 head for a range, else the 200 head.
[[nodiscard]] std::string write_response_head(std::uint64_t file_size, std::optional<ByteRange> range);
// An optional "+" and one or more ASCII digits, within 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

}  // namespace quorvex
