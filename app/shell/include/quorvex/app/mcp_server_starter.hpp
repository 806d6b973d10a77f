#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "quorvex/config/config.hpp"

namespace quorvex::app {

// Starts one MCP server that serves until its stop flag is set, without waiting for it.
using McpServerStarter =
    std::function<void(Config config, std::uint16_t port, std::shared_ptr<std::atomic<bool>> stop)>;

// Installs a starter for the whole process and returns the one it replaces. Empty: the real server on a
// detached thread. Tests of the application install one that starts nothing, so no test holds the real port.
McpServerStarter replace_mcp_server_starter(McpServerStarter starter);

// Runs the installed starter.
void start_mcp_server(Config config, std::uint16_t port, std::shared_ptr<std::atomic<bool>> stop);

}  // namespace quorvex::app
