#pragma once

#include <chrono>

namespace quorvex::ftp {

// Lets a progress report through only when more than `gap` whole milliseconds passed since the last one.
class ProgressThrottle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressThrottle(Clock::time_point start, std::chrono::milliseconds gap = std::chrono::milliseconds(120))
      : last_(start), gap_(gap) {}

  bool due(Clock::time_point now) {
    if (std::chrono::duration_cast<std::chrono::milliseconds>(now - last_) <= gap_) return false;
    last_ = now;
    return true;
  }

 private:
  Clock::time_point last_;
  std::chrono::milliseconds gap_;
};

}  // namespace quorvex::ftp
