#pragma once

// The JSON reader's descriptions of a value that does not fit the expected kind,
// e.g. "invalid type: integer `5`, expected a string".

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quorvex::app {

// What the value is, as the descriptions name it: "integer `5`", "string \"a\"", "map".
[[nodiscard]] std::string describe_json_value(const nlohmann::json& value);

[[nodiscard]] std::string invalid_type(const nlohmann::json& value, std::string_view expected);
[[nodiscard]] std::string invalid_value(const nlohmann::json& value, std::string_view expected);
[[nodiscard]] std::string invalid_length(std::size_t length, std::string_view expected);

}  // namespace quorvex::app
