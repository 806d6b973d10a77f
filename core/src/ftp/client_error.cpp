#include "quorvex/ftp/client_error.hpp"

#include <fmt/format.h>

namespace quorvex::ftp {

std::string ClientError::text() const {
  switch (kind_) {
    case Kind::Connection: return "Connection error: " + detail_;
    case Kind::InvalidResponse: return fmt::format("Invalid response: [{}] {}", reply_.code, reply_.text);
    case Kind::BadSyntax: return "Response contains an invalid syntax";
    case Kind::InvalidAddress: return "Invalid address: " + detail_;
  }
  return detail_;
}

}  // namespace quorvex::ftp
