#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "quorvex/core/error.hpp"
#include "quorvex/net/line_reader.hpp"

namespace quorvex {

using Deadline = std::chrono::steady_clock::time_point;

// Reads a connected socket; a receive time-out fails like any read error.
class SocketSource final : public ByteSource {
 public:
  using Deadline = quorvex::Deadline;

  explicit SocketSource(int fd) : fd_(fd) {}
  // A read that gets no data before the deadline fails with the I/O error of ETIMEDOUT.
  SocketSource(int fd, Deadline deadline) : fd_(fd), deadline_(deadline) {}
  [[nodiscard]] Result<std::size_t> read_some(std::span<char> out) override;

 private:
  int fd_;
  std::optional<Deadline> deadline_;
};

// Writes everything, continuing after partial writes and retrying interrupted ones. A peer that has
// gone away gives an error, never SIGPIPE. `more` hints that further data follows at once.
[[nodiscard]] Status send_all(int fd, std::span<const char> bytes, bool more = false);
// As send_all, but a peer that has not taken every byte by the deadline fails it with the I/O error of
// ETIMEDOUT, however the socket's mode is set.
[[nodiscard]] Status send_all_before(int fd, std::span<const char> bytes, Deadline deadline);
// Makes the next close reset the connection and drop what is still queued for the peer, at once.
void reset_on_close(int fd);
[[nodiscard]] Status set_receive_timeout(int fd, std::chrono::milliseconds timeout);

}  // namespace quorvex
