// Requests per second of the MCP tool server against nginx serving a small static file, both on loopback,
// each request on a new connection (the tool server answers one request per connection).
// Run through bench/mcp_ping.sh, which starts nginx. Usage: bench_mcp_ping NGINX_PORT NGINX_PATH [COUNT]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "quorvex/core/fd.hpp"
#include "quorvex/mcp/mcp_listener.hpp"

namespace {

using namespace quorvex;
using Clock = std::chrono::steady_clock;

// One request on a fresh connection, read until the server closes; the response's first line.
std::string one_request(std::uint16_t port, const std::string& request) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
  if (!write_all(fd.get(), request)) return {};
  std::string response;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    response.append(buffer, static_cast<std::size_t>(n));
  }
  return response.substr(0, response.find("\r\n"));
}

// Requests per second of count sequential requests, or 0 when one is not answered as expected.
double rate(std::uint16_t port, const std::string& request, const std::string& status_line, int count) {
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::string got = one_request(port, request);
    if (got != status_line) {
      std::fprintf(stderr, "request %d to port %u answered \"%s\"\n", i, port, got.c_str());
      return 0;
    }
  }
  return count / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s NGINX_PORT NGINX_PATH [COUNT]\n", argv[0]);
    return 2;
  }
  auto nginx_port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  std::string nginx_path = argv[2];
  int count = argc > 3 ? std::atoi(argv[3]) : 5000;

  auto listener = bind_mcp_listener(0);
  if (!listener) {
    std::fprintf(stderr, "%s\n", listener.error().text().c_str());
    return 1;
  }
  std::uint16_t port = bound_port(listener->get());
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread server([&, fd = std::move(*listener)]() mutable {
    (void)serve_mcp_listener(std::move(fd), config_defaults(), stop);
  });

  const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string ping = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::string get = "GET " + nginx_path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

  // One short round each first, so neither side pays for a cold start.
  rate(port, ping, "HTTP/1.1 200 OK", 100);
  rate(nginx_port, get, "HTTP/1.1 200 OK", 100);
  double ours = rate(port, ping, "HTTP/1.1 200 OK", count);
  double theirs = rate(nginx_port, get, "HTTP/1.1 200 OK", count);
  stop->store(true);
  server.join();
  if (ours == 0 || theirs == 0) return 1;

  std::printf("MCP ping:   %d requests, %.0f requests/s\n", count, ours);
  std::printf("nginx GET:  %d requests, %.0f requests/s\n", count, theirs);
  std::printf("ratio (MCP / nginx): %.2f\n", ours / theirs);
  return 0;
}
