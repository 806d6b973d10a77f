#include "quorvex/net/socket_io.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>

namespace quorvex {

namespace {

// Until the socket is ready for `events`, or fails with the I/O error of ETIMEDOUT at the deadline.
Status wait_ready(int fd, short events, Deadline deadline) {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return fail(CoreError::io_errno(ETIMEDOUT));
    pollfd ready{fd, events, 0};
    int n = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (n > 0) return {};
    if (n < 0 && errno != EINTR) return fail(CoreError::last_os_error());
  }
}

Status send_loop(int fd, std::span<const char> bytes, int flags, std::optional<Deadline> deadline) {
  flags |= MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0);
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), flags);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        TRY(wait_ready(fd, POLLOUT, *deadline));
        continue;
      }
      return fail(CoreError::last_os_error());
    }
    if (n == 0) return fail(CoreError::io("failed to write whole buffer"));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<std::size_t> SocketSource::read_some(std::span<char> out) {
  if (deadline_) TRY(wait_ready(fd_, POLLIN, *deadline_));
  for (;;) {
    ssize_t n = ::recv(fd_, out.data(), out.size(), 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return fail(CoreError::last_os_error());
  }
}

Status send_all(int fd, std::span<const char> bytes, bool more) {
  return send_loop(fd, bytes, more ? MSG_MORE : 0, std::nullopt);
}

Status send_all_before(int fd, std::span<const char> bytes, Deadline deadline) {
  return send_loop(fd, bytes, 0, deadline);
}

void reset_on_close(int fd) {
  linger abort{1, 0};
  (void)::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

Status set_receive_timeout(int fd, std::chrono::milliseconds timeout) {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return fail(CoreError::last_os_error());
  return {};
}

}  // namespace quorvex
