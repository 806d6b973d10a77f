#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::ftp {

// One complete server reply: its three-digit code and its text (lines of a multi-line reply joined by "\n").
struct Reply {
  int code = 0;
  std::string text;

  bool operator==(const Reply&) const = default;
};

// Builds a reply from the lines of the control connection (line ends already removed).
// "123-..." opens a multi-line reply that the first line starting "123 " closes.
class ReplyAssembler {
 public:
  enum class Step { NeedMore, Done, BadSyntax };

  Step push_line(std::string_view line);
  // The reply once push_line said Done; the assembler is ready for the next reply.
  [[nodiscard]] Reply take();

 private:
  int code_ = 0;
  bool open_ = false;
  std::string text_;
  Reply done_;
};

// The data address of a 227 reply: the six numbers h1,h2,h3,h4,p1,p2 found in its text.
struct PassiveAddress {
  std::array<std::uint8_t, 4> host{};
  std::uint16_t port = 0;
};
[[nodiscard]] std::optional<PassiveAddress> parse_passive_reply(std::string_view text);

// The folder of a 257 reply: the text between the first pair of double quotes, "" standing for one quote.
[[nodiscard]] std::optional<std::string> parse_quoted_folder(std::string_view text);

}  // namespace quorvex::ftp
