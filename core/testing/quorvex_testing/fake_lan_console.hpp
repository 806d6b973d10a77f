#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/core/fd.hpp"

namespace quorvex::testing {

// The console's installer listening for a LAN install, on 127.0.0.1 and a port of its own.
class FakeLanConsole {
 public:
  FakeLanConsole();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Accepts the install's link and reads the big-endian length and the URL list; none on time-out.
  std::optional<std::vector<std::string>> accept_url_list(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Bytes on the open link (the install ignores them).
  bool send_on_link(std::string_view bytes);
  // The install is done: the console closes its end.
  void close_link() { link_.reset(); }
  // Stops listening, so that a connection to the port is refused.
  void stop_listening() { listener_.reset(); }

 private:
  UniqueFd listener_;
  UniqueFd link_;
  std::uint16_t port_ = 0;
};

// A loopback TCP client: sends `request` (from `from_address`), then reads until the server closes.
// none when it could not connect; "" when the server closed without answering.
[[nodiscard]] std::optional<std::string> raw_http_exchange(std::uint16_t port, std::string_view request,
                                                           const char* from_address = "127.0.0.1",
                                                           std::chrono::milliseconds read_timeout = std::chrono::seconds(10));

}  // namespace quorvex::testing
