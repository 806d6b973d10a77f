#include "quorvex/net/socket_io.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace quorvex {

Status SocketSource::wait_before_deadline() const {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail(CoreError::io_errno(ETIMEDOUT));
    pollfd ready{fd_, POLLIN, 0};
    int n = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (n > 0) return {};
    if (n < 0 && errno != EINTR) return fail(CoreError::last_os_error());
  }
}

Result<std::size_t> SocketSource::read_some(std::span<char> out) {
  if (deadline_) TRY(wait_before_deadline());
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
