#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/mcp/mcp_listener.hpp"

namespace quorvex::app {

// Starts one MCP server that serves until `run` is stopped. Binds on the calling thread, so that a port
// that cannot be had is known when it returns; never waits for the server to end.
using McpServerStarter = std::function<Status(Config config, std::uint16_t port, std::shared_ptr<McpServerRun> run)>;

// Installs a starter for the whole process and returns the one it replaces. Empty: the real server on a
// detached thread. Tests of the application install one that starts nothing, so no test holds the real port.
McpServerStarter replace_mcp_server_starter(McpServerStarter starter);

// Runs the installed starter.
[[nodiscard]] Status start_mcp_server(Config config, std::uint16_t port, std::shared_ptr<McpServerRun> run);

}  // namespace quorvex::app
