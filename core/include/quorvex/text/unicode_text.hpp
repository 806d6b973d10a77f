#pragma once

#include <string>
#include <string_view>

namespace quorvex::text {

// Removes Unicode white space from both ends of UTF-8 text.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

// ASCII letters only; every other byte unchanged.
[[nodiscard]] std::string ascii_lowercase(std::string_view text);

// Full Unicode case mappings of UTF-8 text; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string unicode_lowercase(std::string_view text);
[[nodiscard]] std::string unicode_uppercase(std::string_view text);

}  // namespace quorvex::text
