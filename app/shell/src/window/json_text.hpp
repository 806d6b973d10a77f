#pragma once

#include <string>
#include <string_view>

namespace quorvex::window {

// A JSON string literal holding text, pure ASCII (so also a safe JavaScript literal);
// bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::string json_string(std::string_view text);

// Whether text is one complete JSON value.
[[nodiscard]] bool is_json(std::string_view text);

}  // namespace quorvex::window
