#pragma once

#include <string>
#include <string_view>

namespace quorvex {

// ASCII letters, digits and "-._~" stay; every other byte becomes "%XX" in upper-case hex.
[[nodiscard]] std::string percent_encode(std::string_view text);

}  // namespace quorvex
