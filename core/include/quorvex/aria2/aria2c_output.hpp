#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// The percentage of aria2c's progress readout "[#gid done/total(n%) CN:16 DL:...]": n, read as an
// unsigned decimal ("+" allowed) of at most 100. Any other line, error lines included, gives none.
[[nodiscard]] std::optional<std::uint64_t> aria2c_percentage(std::string_view line);

// Lines of a text: each ends at "\n", a "\r" before it dropped; a last line without "\n" counts.
[[nodiscard]] std::vector<std::string_view> output_lines(std::string_view text);

// What aria2c said about a bad end: the last four of its error lines, last first, joined with "; ".
// The error lines are those of its standard error; aria2c writes its error log to standard output
// and nothing to standard error, so with an empty standard error they are the log lines it
// printed there (progress lines and its closing results table left out).
[[nodiscard]] std::string aria2c_error_tail(std::string_view standard_error, const std::vector<std::string>& log_lines);

// Collects aria2c's log lines from its standard output, line by line.
class Aria2cLogLines {
 public:
  void add(std::string_view line);
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  bool results_ = false;
};

// Whether a bad end points at a server that refuses byte ranges.
[[nodiscard]] bool aria2c_tail_names_ranges(std::string_view tail);

}  // namespace quorvex
