#pragma once

// A tool server on 127.0.0.1 at a port of the system's choice, served on a thread of the test, and the
// requests and responses of raw exchanges with it.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "quorvex/core/fd.hpp"
#include "quorvex/mcp/mcp_listener.hpp"
#include "quorvex_testing/raw_http.hpp"

namespace quorvex::testing {

class McpTestServer {
 public:
  explicit McpTestServer(Config config = config_defaults(), McpServerOptions options = {}) {
    auto listener = bind_mcp_listener(0);
    if (!listener) throw std::runtime_error(listener.error().text());
    port_ = bound_port(listener->get());
    thread_ = std::thread([this, fd = std::move(*listener), config = std::move(config), options]() mutable {
      status_ = serve_mcp_listener(std::move(fd), std::move(config), stop_, options);
    });
  }
  ~McpTestServer() { stop(); }
  McpTestServer(const McpTestServer&) = delete;
  McpTestServer& operator=(const McpTestServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/mcp"; }
  // Sets the flag and waits for the listener to end.
  void stop() {
    stop_->store(true);
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] const Status& status() const { return status_; }

 private:
  StopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
  std::uint16_t port_ = 0;
  Status status_;
  std::thread thread_;
};

// The expected response: the fixed head and the body.
inline std::string http_response(int status, std::string_view reason, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// A POST with these header lines (each ending "\r\n") and body; Content-Length added when with_length.
inline std::string post(std::string_view headers, std::string_view body, bool with_length = true) {
  std::string request = "POST /mcp HTTP/1.1\r\n" + std::string(headers);
  if (with_length) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return request + "\r\n" + std::string(body);
}

}  // namespace quorvex::testing
