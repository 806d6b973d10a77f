#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/net/peer_owner.hpp"
#include "quorvex/net/socket_io.hpp"

namespace quorvex {

// Who owns the socket at the other end of a connection.
using PeerOwnerLookup = std::function<Result<uid_t>(int connection)>;

// Bounds and checks of the tool server; tests shorten the deadline and put in their own owner lookup.
struct McpServerOptions {
  // The whole request, line, headers and body, must arrive within this time of the accept.
  std::chrono::milliseconds request_deadline{10000};
  // The whole reply must be taken within this time of its first byte, or the connection is reset.
  std::chrono::milliseconds reply_deadline{10000};
  // Request line and each header line, "\n" included.
  std::size_t max_line = 8192;
  std::size_t max_header_lines = 100;
  // Connections served at once; further clients wait in the listen queue.
  std::size_t max_connections = 32;
  // Only a peer of the user running the program is served.
  PeerOwnerLookup peer_owner = local_peer_owner;
};

inline constexpr std::uint64_t mcp_max_body = 8388608;

// Serves one request on the connection, accepted at `accepted`, and closes it; reports nothing.
void serve_mcp_connection(const Config& config, UniqueFd connection, const McpServerOptions& options = {},
                          std::chrono::steady_clock::time_point accepted = std::chrono::steady_clock::now());

// Host header: "127.0.0.1", "localhost" or "[::1]", any port, ASCII case ignored.
[[nodiscard]] bool mcp_host_allowed(std::string_view host);
// Origin header: http or https, host 127.0.0.1, localhost or [::1], an optional port, nothing else.
[[nodiscard]] bool mcp_origin_allowed(std::string_view origin);

// One complete response with the fixed head and the body; with a deadline, a peer that has not taken it
// all by then fails it with the I/O error of ETIMEDOUT.
[[nodiscard]] Status write_http_response(int fd, std::uint16_t status, std::string_view body,
                                         std::optional<Deadline> deadline = std::nullopt);

}  // namespace quorvex
