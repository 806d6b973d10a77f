#include "quorvex/ftp/reply.hpp"

#include <cctype>

namespace quorvex::ftp {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<int> leading_code(std::string_view line) {
  if (line.size() < 3 || !is_digit(line[0]) || !is_digit(line[1]) || !is_digit(line[2])) return std::nullopt;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

std::string_view after_code(std::string_view line) { return line.size() > 4 ? line.substr(4) : std::string_view{}; }

}  // namespace

ReplyAssembler::Step ReplyAssembler::push_line(std::string_view line) {
  if (!open_) {
    auto code = leading_code(line);
    if (!code) return Step::BadSyntax;
    if (line.size() == 3 || line[3] == ' ') {
      done_ = Reply{*code, std::string(after_code(line))};
      return Step::Done;
    }
    if (line[3] != '-') return Step::BadSyntax;
    open_ = true;
    code_ = *code;
    text_ = after_code(line);
    return Step::NeedMore;
  }
  text_ += '\n';
  if (leading_code(line) == code_ && (line.size() == 3 || line[3] == ' ')) {
    text_ += after_code(line);
    done_ = Reply{code_, std::move(text_)};
    open_ = false;
    text_.clear();
    return Step::Done;
  }
  text_ += line;
  return Step::NeedMore;
}

Reply ReplyAssembler::take() { return std::move(done_); }

std::optional<PassiveAddress> parse_passive_reply(std::string_view text) {
  std::size_t pos = text.find('(');
  if (pos == std::string_view::npos) {
    pos = 0;
    while (pos < text.size() && !is_digit(text[pos])) ++pos;
  } else {
    ++pos;
  }
  unsigned numbers[6];
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != ',') return std::nullopt;
      ++pos;
    }
    std::size_t start = pos;
    unsigned value = 0;
    while (pos < text.size() && is_digit(text[pos]) && pos - start < 3) value = value * 10 + unsigned(text[pos++] - '0');
    if (pos == start || value > 255 || (pos < text.size() && is_digit(text[pos]))) return std::nullopt;
    numbers[i] = value;
  }
  PassiveAddress out;
  for (int i = 0; i < 4; ++i) out.host[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(numbers[i]);
  out.port = static_cast<std::uint16_t>(numbers[4] * 256 + numbers[5]);
  return out;
}

std::optional<std::string> parse_quoted_folder(std::string_view text) {
  std::size_t pos = text.find('"');
  if (pos == std::string_view::npos) return std::nullopt;
  std::string folder;
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] != '"') {
      folder += text[pos];
    } else if (pos + 1 < text.size() && text[pos + 1] == '"') {
      folder += '"';
      ++pos;
    } else {
      return folder;
    }
  }
  return std::nullopt;
}

}  // namespace quorvex::ftp
