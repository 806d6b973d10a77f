#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/mcp/http_front.hpp"

namespace quorvex {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// Body of a server thread: the listener; an error goes to standard error as "MCP server: {}".
void run_mcp_server_thread(Config config, std::uint16_t port, StopFlag stop);

// Binds 127.0.0.1:port and serves until the stop flag is set (seen within about 50 ms).
// Failures: "MCP bind 127.0.0.1:{}: {}", the I/O error of non-blocking mode, "MCP accept: {}".
[[nodiscard]] Status run_mcp_listener(Config config, std::uint16_t port, StopFlag stop,
                                      const McpServerOptions& options = {});

// The two halves of run_mcp_listener, apart for tests that bind port 0.
[[nodiscard]] Result<UniqueFd> bind_mcp_listener(std::uint16_t port);
[[nodiscard]] Status serve_mcp_listener(UniqueFd listener, Config config, StopFlag stop,
                                        const McpServerOptions& options = {});

// The port a bound socket listens on.
[[nodiscard]] std::uint16_t bound_port(int fd);

}  // namespace quorvex
