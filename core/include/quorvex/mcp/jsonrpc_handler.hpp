#pragma once

#include <nlohmann/json.hpp>

#include "quorvex/config/config.hpp"

namespace quorvex {

// Answers one JSON-RPC message: "initialize", "ping", "tools/list", "tools/call", or -32601 for any other
// method. A message without an id (absent or null), and any value that is not an object, gets null: no reply.
// Tool failures are results with "isError" true, never JSON-RPC errors.
[[nodiscard]] nlohmann::json handle_mcp_request(const Config& config, const nlohmann::json& request);

// {"id":id,"jsonrpc":"2.0","result":result}
[[nodiscard]] nlohmann::json jsonrpc_result(nlohmann::json id, nlohmann::json result);

}  // namespace quorvex
