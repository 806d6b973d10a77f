#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

// The first "[0100xxxxxxxxxxxx]" of the name, else its first bare run of 16 hex digits beginning "0100";
// lowercased.
[[nodiscard]] std::optional<std::string> title_id_from_name(std::string_view name);

}  // namespace quorvex
