#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "quorvex/core/error.hpp"
#include "quorvex/net/line_reader.hpp"

namespace quorvex {

// Reads a connected socket; a receive time-out fails like any read error.
class SocketSource final : public ByteSource {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  explicit SocketSource(int fd) : fd_(fd) {}
  // A read that gets no data before the deadline fails with the I/O error of ETIMEDOUT.
  SocketSource(int fd, Deadline deadline) : fd_(fd), deadline_(deadline) {}
  [[nodiscard]] Result<std::size_t> read_some(std::span<char> out) override;

 private:
  [[nodiscard]] Status wait_before_deadline() const;

  int fd_;
  std::optional<Deadline> deadline_;
};

// Writes everything, continuing after partial writes and retrying interrupted ones. A peer that has
// gone away gives an error, never SIGPIPE. `more` hints that further data follows at once.
[[nodiscard]] Status send_all(int fd, std::span<const char> bytes, bool more = false);
[[nodiscard]] Status set_receive_timeout(int fd, std::chrono::milliseconds timeout);

}  // namespace quorvex
