#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/core/fd.hpp"

namespace quorvex::ftp {

// One resolved TCP address.
struct Endpoint {
  sockaddr_storage address{};
  socklen_t size = 0;
};

// Resolves "host:port" (the port after the last ':'; "[v6]:port" accepted). The error is the resolver's text.
[[nodiscard]] std::expected<std::vector<Endpoint>, std::string> resolve_host_port(std::string_view text);

// The address a connected socket talks to, with another port.
[[nodiscard]] std::expected<Endpoint, std::string> peer_endpoint(const UniqueFd& socket, std::uint16_t port);

// Connects a blocking socket; without a time-out it waits as long as the kernel does.
// Errors here are I/O error texts ("{description} (os error {n})").
[[nodiscard]] std::expected<UniqueFd, std::string> connect_tcp(const Endpoint& endpoint,
                                                     std::optional<std::chrono::milliseconds> timeout);

// Read and write time-outs of a blocking socket (SO_RCVTIMEO, SO_SNDTIMEO).
[[nodiscard]] bool set_socket_timeouts(const UniqueFd& socket, std::chrono::milliseconds read,
                                       std::chrono::milliseconds write);

// Sends every byte, retrying interrupted writes; never raises SIGPIPE.
[[nodiscard]] std::expected<void, std::string> send_all(const UniqueFd& socket, const void* data, std::size_t size);

// Sends every byte like send_all, waiting for the peer in slices of a fraction of a second and asking
// `stop` between them: false when it said stop, an ETIMEDOUT error once the peer took nothing for `stall`.
[[nodiscard]] std::expected<bool, std::string> send_all_watched(const UniqueFd& socket, const void* data,
                                                                std::size_t size, std::chrono::milliseconds stall,
                                                                const std::function<bool()>& stop);

// One receive: the byte count (0 at end of stream). With `wait` it gives up when nothing arrives in time;
// either time-out (this one or the socket's own) reads as ETIMEDOUT.
[[nodiscard]] std::expected<std::size_t, std::string> receive_some(const UniqueFd& socket, void* data, std::size_t size,
                                                                   std::optional<std::chrono::milliseconds> wait = {});

// "{description} (os error {n})", the text of an I/O error.
[[nodiscard]] std::string io_error_text(int err);

}  // namespace quorvex::ftp
