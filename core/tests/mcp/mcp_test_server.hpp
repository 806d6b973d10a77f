#pragma once

// A tool server on 127.0.0.1 at a port of the system's choice, served on a thread of the test, and raw
// HTTP exchanges with it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "quorvex/core/fd.hpp"
#include "quorvex/mcp/mcp_listener.hpp"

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

inline UniqueFd connect_loopback(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  return fd;
}

inline void send_text(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may close early; what it answered is still read
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything the server sends until it closes (or the wait runs out).
inline std::string read_all(int fd, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
  std::string out;
  char buffer[65536];
  auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return out;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// One request on a new connection; the whole response as sent.
inline std::string exchange(std::uint16_t port, std::string_view request) {
  UniqueFd fd = connect_loopback(port);
  if (!fd) return "connect failed";
  send_text(fd.get(), request);
  // The server sees the end of the stream where the request falls short.
  ::shutdown(fd.get(), SHUT_WR);
  return read_all(fd.get());
}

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
