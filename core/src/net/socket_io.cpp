#include "quorvex/net/socket_io.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace quorvex {

Result<std::size_t> SocketSource::read_some(std::span<char> out) {
  for (;;) {
    ssize_t n = ::recv(fd_, out.data(), out.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(CoreError::last_os_error());
  }
}

Status send_all(int fd, std::span<const char> bytes, bool more) {
  int flags = MSG_NOSIGNAL | (more ? MSG_MORE : 0);
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), flags);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(CoreError::last_os_error());
    }
    if (n == 0) return fail(CoreError::io("failed to write whole buffer"));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Status set_receive_timeout(int fd, std::chrono::milliseconds timeout) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return fail(CoreError::last_os_error());
  return {};
}

}  // namespace quorvex
