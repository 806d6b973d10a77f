#pragma once

#include <expected>
#include <string>
#include <utility>

#include "quorvex/ftp/reply.hpp"

namespace quorvex::ftp {

// The FTP client's own error; callers wrap its text into the messages they show.
class ClientError {
 public:
  enum class Kind { Connection, InvalidResponse, BadSyntax, InvalidAddress };

  // io_text is the I/O error's own text.
  static ClientError connection(std::string io_text) { return {Kind::Connection, std::move(io_text), {}}; }
  static ClientError invalid_response(Reply reply) { return {Kind::InvalidResponse, {}, std::move(reply)}; }
  static ClientError bad_syntax() { return {Kind::BadSyntax, {}, {}}; }
  static ClientError invalid_address(std::string text) { return {Kind::InvalidAddress, std::move(text), {}}; }

  [[nodiscard]] Kind kind() const { return kind_; }
  // The reply that was not the one expected (InvalidResponse only).
  [[nodiscard]] const Reply& reply() const { return reply_; }
  [[nodiscard]] std::string text() const;

 private:
  ClientError(Kind kind, std::string detail, Reply reply)
      : kind_(kind), detail_(std::move(detail)), reply_(std::move(reply)) {}

  Kind kind_;
  std::string detail_;
  Reply reply_;
};

template <class T>
using ClientResult = std::expected<T, ClientError>;

}  // namespace quorvex::ftp
