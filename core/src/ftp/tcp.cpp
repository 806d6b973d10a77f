#include "tcp.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <memory>

#include <fmt/format.h>

namespace quorvex::ftp {
namespace {

struct AddrinfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

timeval to_timeval(std::chrono::milliseconds ms) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
  return tv;
}

// Waits for a non-blocking connect to finish; 0 or an errno.
int wait_connected(int fd, std::optional<std::chrono::milliseconds> timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
  for (;;) {
    int wait_ms = -1;
    if (timeout) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return ETIMEDOUT;
      wait_ms = static_cast<int>(left);
    }
    pollfd pfd{fd, POLLOUT, 0};
    int n = ::poll(&pfd, 1, wait_ms);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ETIMEDOUT;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
  }
}

}  // namespace

std::string io_error_text(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* desc = strerror_r(err, buf, sizeof buf);
  return fmt::format("{} (os error {})", desc, err);
}

std::expected<std::vector<Endpoint>, std::string> resolve_host_port(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::unexpected(std::string("invalid socket address"));
  std::string_view host = text.substr(0, colon);
  std::string_view port_text = text.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || port > 65535)
    return std::unexpected(std::string("invalid port value"));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  const std::string host_text(host);
  const std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host_text.c_str(), service.c_str(), &hints, &raw);
  std::unique_ptr<addrinfo, AddrinfoDeleter> list(raw);
  if (rc != 0) {
    const std::string cause = rc == EAI_SYSTEM ? io_error_text(errno) : std::string(gai_strerror(rc));
    return std::unexpected("failed to lookup address information: " + cause);
  }
  std::vector<Endpoint> out;
  for (const addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
    if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
    Endpoint e;
    std::memcpy(&e.address, ai->ai_addr, ai->ai_addrlen);
    e.size = ai->ai_addrlen;
    out.push_back(e);
  }
  return out;
}

std::expected<Endpoint, std::string> peer_endpoint(const UniqueFd& socket, std::uint16_t port) {
  Endpoint e;
  e.size = sizeof e.address;
  if (::getpeername(socket.get(), reinterpret_cast<sockaddr*>(&e.address), &e.size) != 0)
    return std::unexpected(io_error_text(errno));
  if (e.address.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&e.address)->sin_port = htons(port);
  } else if (e.address.ss_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&e.address)->sin6_port = htons(port);
  } else {
    return std::unexpected(io_error_text(EAFNOSUPPORT));
  }
  return e;
}

std::expected<UniqueFd, std::string> connect_tcp(const Endpoint& endpoint,
                                               std::optional<std::chrono::milliseconds> timeout) {
  UniqueFd socket(::socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return std::unexpected(io_error_text(errno));
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.size) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(io_error_text(errno));
    if (int err = wait_connected(socket.get(), timeout); err != 0) return std::unexpected(io_error_text(err));
  }
  int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(io_error_text(errno));
  return socket;
}

bool set_socket_timeouts(const UniqueFd& socket, std::chrono::milliseconds read, std::chrono::milliseconds write) {
  const timeval r = to_timeval(read);
  const timeval w = to_timeval(write);
  bool ok = ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) == 0;
  ok = ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w) == 0 && ok;
  return ok;
}

std::expected<void, std::string> send_all(const UniqueFd& socket, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(socket.get(), p, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(io_error_text(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno));
    }
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<bool, std::string> send_all_watched(const UniqueFd& socket, const void* data, std::size_t size,
                                                 std::chrono::milliseconds stall, const std::function<bool()>& stop) {
  using Clock = std::chrono::steady_clock;
  // How long one wait for the peer may last before the stop test runs again.
  constexpr std::chrono::milliseconds slice{200};
  const auto* p = static_cast<const char*>(data);
  auto last_progress = Clock::now();
  while (size > 0) {
    ssize_t n = ::send(socket.get(), p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      last_progress = Clock::now();
      continue;
    }
    if (n == 0) return std::unexpected(std::string("failed to write whole buffer"));
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(io_error_text(errno));
    if (stop && stop()) return false;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(stall - (Clock::now() - last_progress));
    if (left.count() <= 0) return std::unexpected(io_error_text(ETIMEDOUT));
    pollfd pfd{socket.get(), POLLOUT, 0};
    if (::poll(&pfd, 1, static_cast<int>(std::min(left, slice).count())) < 0 && errno != EINTR)
      return std::unexpected(io_error_text(errno));
  }
  return true;
}

std::expected<std::size_t, std::string> receive_some(const UniqueFd& socket, void* data, std::size_t size,
                                                     std::optional<std::chrono::milliseconds> wait) {
  if (wait) {
    for (;;) {
      pollfd pfd{socket.get(), POLLIN, 0};
      int n = ::poll(&pfd, 1, static_cast<int>(std::max<std::int64_t>(wait->count(), 0)));
      if (n > 0) break;
      if (n == 0) return std::unexpected(io_error_text(ETIMEDOUT));
      if (errno != EINTR) return std::unexpected(io_error_text(errno));
    }
  }
  for (;;) {
    ssize_t n = ::recv(socket.get(), data, size, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    // A socket time-out shows as EAGAIN; say what happened.
    return std::unexpected(io_error_text(errno == EAGAIN || errno == EWOULDBLOCK ? ETIMEDOUT : errno));
  }
}

}  // namespace quorvex::ftp
