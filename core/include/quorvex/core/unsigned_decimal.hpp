#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvex {

// An optional leading "+", then one or more ASCII digits and nothing else, at most 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

}  // namespace quorvex
