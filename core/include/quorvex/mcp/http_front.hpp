#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/core/fd.hpp"

namespace quorvex {

// Bounds of the tool server; tests shorten the wait for a silent client.
struct McpServerOptions {
  std::chrono::milliseconds receive_timeout{10000};
  // Request line and each header line, "\n" included.
  std::size_t max_line = 8192;
  std::size_t max_header_lines = 100;
  // Connections served at once; the listener closes further ones unanswered.
  std::size_t max_connections = 32;
};

inline constexpr std::uint64_t mcp_max_body = 8388608;

// Serves one request on the connection and closes it; reports nothing.
void serve_mcp_connection(const Config& config, UniqueFd connection, const McpServerOptions& options = {});

// Host header: "127.0.0.1", "localhost" or "[::1]", any port, ASCII case ignored.
[[nodiscard]] bool mcp_host_allowed(std::string_view host);
// Origin header: http or https, host 127.0.0.1, localhost or [::1], an optional port, nothing else.
[[nodiscard]] bool mcp_origin_allowed(std::string_view origin);

// One complete response with the fixed head and the body.
[[nodiscard]] Status write_http_response(int fd, std::uint16_t status, std::string_view body);

}  // namespace quorvex
