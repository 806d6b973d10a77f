#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "quorvex/core/error.hpp"

namespace quorvex {

// Where a LineReader gets its bytes: a socket, or memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to out.size() bytes; 0 at the end of the stream.
  [[nodiscard]] virtual Result<std::size_t> read_some(std::span<char> out) = 0;
};

// Reads "\n"-terminated lines through one fixed buffer, then whatever follows them.
class LineReader {
 public:
  static constexpr std::size_t buffer_size = 8192;
  static constexpr std::size_t no_limit = 0;

  // max_line bounds a line with its "\n"; no_limit reads lines of any length.
  explicit LineReader(ByteSource& source, std::size_t max_line = buffer_size);

  // The next line with its "\n"; at the end of the stream the rest without one (empty when nothing is left).
  // A line past max_line fails with InvalidData once the bound is crossed, without reading the rest of it.
  [[nodiscard]] Result<std::string> read_line();
  // What follows the lines read so far: buffered bytes first, then the source; 0 at the end.
  [[nodiscard]] Result<std::size_t> read_some(std::span<char> out);
  // Exactly out.size() bytes; the stream ending first fails with Io "failed to fill whole buffer".
  [[nodiscard]] Status read_exact(std::span<char> out);

 private:
  [[nodiscard]] Result<std::size_t> fill();

  ByteSource& source_;
  std::size_t max_line_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace quorvex
