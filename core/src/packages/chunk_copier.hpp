#pragma once

#include <cstddef>
#include <vector>

#include "quorvex/core/error.hpp"

namespace quorvex::packages {

// Package copies move at most this much between two cancel tests and progress reports.
inline constexpr std::size_t copy_chunk_bytes = 1024 * 1024;

// Copies between file positions in chunks. The kernel copies file to file where it can (no trip through
// user memory); otherwise one reused 1 MiB buffer carries the bytes.
class ChunkCopier {
 public:
  // Moves up to `max` bytes (at most one chunk) from `in` to `out`, every byte read written. Returns the count
  // moved, 0 at the end of `in`.
  [[nodiscard]] Result<std::size_t> copy(int in, int out, std::size_t max);

 private:
  [[nodiscard]] Result<std::size_t> copy_through_buffer(int in, int out, std::size_t max);

  bool kernel_copy_ = true;
  std::vector<char> buffer_;
};

}  // namespace quorvex::packages
