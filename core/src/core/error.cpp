#include "quorvex/core/error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace quorvex {

CoreError CoreError::io_errno(int err) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* desc = strerror_r(err, buf, sizeof buf);
  return io(fmt::format("{} (os error {})", desc, err));
}

CoreError CoreError::last_os_error() { return io_errno(errno); }

std::string CoreError::text() const {
  switch (kind_) {
    case ErrorKind::Io: return "io: " + detail_;
    case ErrorKind::Json: return "json: " + detail_;
    case ErrorKind::Http: return "http: " + detail_;
    case ErrorKind::Request: return detail_;
    case ErrorKind::Ftp: return "ftp: " + detail_;
    case ErrorKind::DeviceRequired: return "device required: " + detail_;
    case ErrorKind::NotFound: return "not found: " + detail_;
    case ErrorKind::InvalidData: return "invalid data: " + detail_;
    case ErrorKind::Cancelled: return fmt::format("job {} was cancelled", job_id_);
    case ErrorKind::Message: return detail_;
  }
  return detail_;
}

std::string core_error_text(const CoreError& error) { return error.text(); }

void display_core_error(const CoreError& error, std::string& sink) { sink += error.text(); }

}  // namespace quorvex
