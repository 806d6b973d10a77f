#include "quorvex/net/line_reader.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace quorvex {

LineReader::LineReader(ByteSource& source, std::size_t max_line)
    : source_(source), max_line_(max_line), buffer_(buffer_size) {}

Result<std::size_t> LineReader::fill() {
  begin_ = end_ = 0;
  std::size_t n = TRY(source_.read_some(std::span<char>(buffer_)));
  end_ = std::min(n, buffer_.size());
  return end_;
}

Result<std::string> LineReader::read_line() {
  std::string line;
  for (;;) {
    const char* first = buffer_.data() + begin_;
    const char* last = buffer_.data() + end_;
    const char* lf = std::find(first, last, '\n');
    bool found = lf != last;
    auto take = static_cast<std::size_t>(lf - first) + (found ? 1 : 0);
    if (max_line_ != no_limit && line.size() + take > max_line_)
      return fail(CoreError::invalid_data(fmt::format("line longer than {} bytes", max_line_)));
    line.append(first, take);
    begin_ += take;
    if (found) return line;
    if (TRY(fill()) == 0) return line;
  }
}

Result<std::size_t> LineReader::read_some(std::span<char> out) {
  if (out.empty()) return 0;
  if (begin_ == end_) {
    // Large reads bypass the buffer.
    if (out.size() >= buffer_.size()) return source_.read_some(out);
    if (TRY(fill()) == 0) return 0;
  }
  std::size_t n = std::min(out.size(), end_ - begin_);
  std::memcpy(out.data(), buffer_.data() + begin_, n);
  begin_ += n;
  return n;
}

Status LineReader::read_exact(std::span<char> out) {
  while (!out.empty()) {
    std::size_t n = TRY(read_some(out));
    if (n == 0) return fail(CoreError::io("failed to fill whole buffer"));
    out = out.subspan(n);
  }
  return {};
}

}  // namespace quorvex
