#pragma once

// Raw HTTP exchanges over loopback TCP, byte for byte, for servers whose exact heads matter.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorvex/core/fd.hpp"

namespace quorvex::testing {

// A connection to 127.0.0.1:port; an empty handle when it is refused.
[[nodiscard]] UniqueFd connect_loopback(std::uint16_t port);

// Sends what the peer takes; a peer that closes early ends the send quietly.
void send_text(int fd, std::string_view bytes);

// Everything the peer sends until it closes, resets or the wait runs out.
[[nodiscard]] std::string read_all(int fd, std::chrono::milliseconds wait = std::chrono::seconds(10));

// One request on a new connection, whose sending side is then shut; the whole response as sent.
[[nodiscard]] std::string exchange(std::uint16_t port, std::string_view request);

}  // namespace quorvex::testing
