#pragma once

// One nesting bound for every JSON text read (web-service replies, tool requests, the files of the
// data folder).
// nlohmann copies and destroys values recursively, so a deeper value must never be built.

#include <cstddef>
#include <string_view>

#include "quorvex/core/error.hpp"

namespace quorvex::json_read {

// Arrays and objects nested at most this deep, as with common JSON readers.
inline constexpr std::size_t max_json_depth = 128;

// Json "recursion limit exceeded at line {} column {}" at the first "[" or "{" nested deeper than
// max_depth, brackets inside strings aside; says nothing else about the text, which may still be bad.
[[nodiscard]] Status check_json_depth(std::string_view text, std::size_t max_depth = max_json_depth);

}  // namespace quorvex::json_read
