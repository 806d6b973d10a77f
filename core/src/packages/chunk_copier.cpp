#include "packages/chunk_copier.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quorvex::packages {

Result<std::size_t> ChunkCopier::copy(int in, int out, std::size_t max) {
  max = std::min(max, copy_chunk_bytes);
  while (kernel_copy_) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, max, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    // These say only that this pair of files cannot be copied in the kernel; nothing was moved.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      kernel_copy_ = false;
      break;
    }
    return fail(CoreError::last_os_error());
  }
  return copy_through_buffer(in, out, max);
}

Result<std::size_t> ChunkCopier::copy_through_buffer(int in, int out, std::size_t max) {
  if (buffer_.empty()) buffer_.assign(copy_chunk_bytes, 0);
  ssize_t got;
  do {
    got = ::read(in, buffer_.data(), max);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(CoreError::last_os_error());
  std::size_t written = 0;
  while (written < static_cast<std::size_t>(got)) {
    const ssize_t n = ::write(out, buffer_.data() + written, static_cast<std::size_t>(got) - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(CoreError::last_os_error());
    if (n == 0) return fail(CoreError::io("failed to write whole buffer"));
    written += static_cast<std::size_t>(n);
  }
  return static_cast<std::size_t>(got);
}

}  // namespace quorvex::packages
