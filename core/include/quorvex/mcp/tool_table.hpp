#pragma once

#include <nlohmann/json.hpp>

namespace quorvex {

// The eleven tools with their names, descriptions and argument schemas, in their fixed order.
// The texts are all the assistant learns of the tools, so they are sent exactly as written here.
[[nodiscard]] nlohmann::json mcp_tools_list();

}  // namespace quorvex
