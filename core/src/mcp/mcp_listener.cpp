#include "quorvex/mcp/mcp_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "mcp/connection_pool.hpp"

namespace quorvex {
namespace {

constexpr int accept_wait_ms = 50;

}  // namespace

std::uint16_t bound_port(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

Result<UniqueFd> bind_mcp_listener(std::uint16_t port) {
  auto bind_error = [port](int err) {
    return fail(CoreError::message(fmt::format("MCP bind 127.0.0.1:{}: {}", port, CoreError::io_errno(err).detail())));
  };
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return bind_error(errno);
  int on = 1;
  (void)::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 128) != 0)
    return bind_error(errno);
  return listener;
}

Status serve_mcp_listener(UniqueFd listener, Config config, StopFlag stop, const McpServerOptions& options) {
  int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail(CoreError::last_os_error());
  ConnectionPool pool(std::make_shared<const Config>(std::move(config)), options);
  while (!stop->load()) {
    // At the bound, further clients wait in the listen queue and are taken in their order of arrival as places
    // free up: turned away at once, they could be kept out for good by others that keep the places taken.
    if (!pool.wait_for_room(std::chrono::milliseconds(accept_wait_ms))) continue;
    int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Wakes as soon as a client waits, and at the latest after one interval to look at the stop flag.
        pollfd ready{listener.get(), POLLIN, 0};
        (void)::poll(&ready, 1, accept_wait_ms);
        continue;
      }
      // A client that gave up before it was taken, or a signal: no reason to stop serving.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return fail(CoreError::message(fmt::format("MCP accept: {}", CoreError::last_os_error().detail())));
    }
    // Refused only when no thread could be started for it.
    (void)pool.serve(UniqueFd(fd), std::chrono::steady_clock::now());
  }
  return {};
}

void McpServerRun::listening() {
  std::lock_guard lock(mutex_);
  open_ = true;
}

void McpServerRun::ended(std::string error) {
  {
    std::lock_guard lock(mutex_);
    open_ = false;
    if (!error.empty()) failure_ = std::move(error);
  }
  changed_.notify_all();
}

std::optional<std::string> McpServerRun::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

bool McpServerRun::wait_closed(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return !open_; });
}

void run_mcp_server_thread(UniqueFd listener, Config config, std::shared_ptr<McpServerRun> run) {
  std::string error;
  {
    // The listening socket is closed when this returns: the end is recorded only after that, so that a
    // start that waited for it can bind the same port.
    auto status = serve_mcp_listener(std::move(listener), std::move(config), run->stop_flag());
    if (!status) error = status.error().text();
  }
  if (!error.empty()) std::fputs(fmt::format("MCP server: {}\n", error).c_str(), stderr);
  run->ended(std::move(error));
}

}  // namespace quorvex
