// Requests per second of the MCP tool server against nginx serving a small static file, both on loopback,
// each request on a new connection (the tool server answers one request per connection).
// Usage: build/bench/bench_mcp_ping [COUNT] (5000 by default); nginx comes with `make bench`.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "quorvex/core/fd.hpp"
#include "quorvex/mcp/mcp_listener.hpp"
#include "quorvex_testing/nginx_server.hpp"
#include "quorvex_testing/raw_http.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace {

using namespace quorvex;
using Clock = std::chrono::steady_clock;

// One request on a fresh connection, read until the server closes; the response's first line.
std::string one_request(std::uint16_t port, const std::string& request) {
  UniqueFd fd = testing::connect_loopback(port);
  if (!fd) return {};
  testing::send_text(fd.get(), request);
  std::string response = testing::read_all(fd.get());
  return response.substr(0, response.find("\r\n"));
}

// Seconds for count sequential requests, or a negative value when one is not answered as expected.
double seconds_for(std::uint16_t port, const std::string& request, int count) {
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    std::string got = one_request(port, request);
    if (got != "HTTP/1.1 200 OK") {
      std::fprintf(stderr, "request %d to port %u answered \"%s\"\n", i, port, got.c_str());
      return -1;
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  if (count <= 0) {
    std::fprintf(stderr, "usage: %s [COUNT]\n", argv[0]);
    return 2;
  }
  testing::TempDir tmp;
  testing::write_file(tmp / "www" / "health.json", R"({"ok":true,"server":"nginx"})");
  std::unique_ptr<testing::NginxServer> nginx;
  try {
    nginx = std::make_unique<testing::NginxServer>(tmp / "www");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s (make bench installs it)\n", e.what());
    return 1;
  }
  std::uint16_t nginx_port = nginx->port();
  const std::string nginx_path = "/health.json";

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

  // One short round each first, so neither side pays for a cold start; then blocks taken in turn, so a
  // change in the machine's load falls on both alike.
  bool answered = seconds_for(port, ping, 100) >= 0 && seconds_for(nginx_port, get, 100) >= 0;
  constexpr int block = 250;
  double ours_seconds = 0, theirs_seconds = 0;
  for (int done = 0; answered && done < count; done += block) {
    int n = std::min(block, count - done);
    double a = seconds_for(port, ping, n);
    double b = seconds_for(nginx_port, get, n);
    answered = a >= 0 && b >= 0;
    ours_seconds += a;
    theirs_seconds += b;
  }
  stop->store(true);
  server.join();
  if (!answered) return 1;
  double ours = count / ours_seconds;
  double theirs = count / theirs_seconds;

  std::printf("MCP ping:   %d requests, %.0f requests/s\n", count, ours);
  std::printf("nginx GET:  %d requests, %.0f requests/s\n", count, theirs);
  std::printf("ratio (MCP / nginx): %.2f\n", ours / theirs);
  return 0;
}
