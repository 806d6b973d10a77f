#pragma once

#include <string>
#include <string_view>

namespace quorvex {

// Texts put into request URLs: ASCII letters, digits and "-._~" stay; every other byte becomes
// "%XX" in upper-case hex (a space never becomes "+").
[[nodiscard]] std::string percent_encode(std::string_view text);

}  // namespace quorvex
