#include "quorvex/core/fd.hpp"

#include <cerrno>

namespace quorvex {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(CoreError::last_os_error());
    }
    if (n == 0) return fail(CoreError::io("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace quorvex
