#include "quorvex/aria2/aria2c_output.hpp"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(Aria2cPercentage, ReadOnlyFromTheProgressReadout) {
  struct Case {
    std::string_view line;
    std::optional<std::uint64_t> percent;
  };
  // Lines as aria2c 1.36 prints them into a pipe with --summary-interval.
  for (Case c : {
           Case{"[#389627 11MiB/28MiB(38%) CN:1 DL:5.3MiB ETA:3s]", 38},
           Case{"[#389627 640KiB/28MiB(2%) CN:9 DL:636KiB ETA:45s]", 2},
           Case{"[#e5dfa0 28MiB/28MiB(100%) CN:1 DL:6.7MiB]", 100},
           Case{"[#e5dfa0 0B/28MiB(0%) CN:16]", 0},
           Case{"[#e5dfa0 1.7MiB/2.8MiB(+62%) CN:3 DL:1.7MiB]", 62},
           Case{"[#2d28bb 0B/0B CN:1 DL:0B]", std::nullopt},  // size not known yet
           Case{"[#e5dfa0 1.7MiB/2.8MiB(101%) CN:3]", std::nullopt},
           Case{"[#e5dfa0 1.7MiB/2.8MiB(18446744073709551616%) CN:3]", std::nullopt},
           Case{"[#e5dfa0 1.7MiB/2.8MiB(-5%) CN:3]", std::nullopt},
           Case{"[#e5dfa0 1.7MiB/2.8MiB(%) CN:3]", std::nullopt},
           Case{"[#e5dfa0 1.7MiB/2.8MiB( 5%) CN:3]", std::nullopt},
           Case{"[#e5dfa0 1.7MiB/2.8MiB(62%) CN:3", std::nullopt},  // cut short
           // Log lines that quote a URI with "(" and "%" in it.
           Case{"12/14 17:11:28 [\x1b[1;31mERROR\x1b[0m] CUID#7 - Download aborted. "
                "URI=http://127.0.0.1:8000/Some%20Game(2023%20Edition).nsp",
                std::nullopt},
           Case{"Exception: [AbstractCommand.cc:351] errorCode=3 URI=http://h/Some%20Game(2023%20Edition).nsp",
                std::nullopt},
           Case{"12/14 17:11:28 [NOTICE] Download complete: /tmp/Some Game(50%).nsp", std::nullopt},
           Case{"[#e5dfa0 SEED(0.0) CN:0 SD:0B]", std::nullopt},
           Case{"(45%)", std::nullopt},
           Case{" *** Download Progress Summary as of Mon Dec 14 17:11:25 2026 *** ", std::nullopt},
           Case{"", std::nullopt},
       }) {
    EXPECT_EQ(aria2c_percentage(c.line), c.percent) << c.line;
  }
}

TEST(Aria2cErrorTail, LastFourErrorLinesLastFirst) {
  EXPECT_EQ(aria2c_error_tail("a\nb\nc\nd\ne\n", {}), "e; d; c; b");
  EXPECT_EQ(aria2c_error_tail("a\r\nb", {}), "b; a");
  EXPECT_EQ(aria2c_error_tail("", {}), "");
  // Standard error wins over the log of standard output.
  EXPECT_EQ(aria2c_error_tail("only\n", {"log"}), "only");
  EXPECT_EQ(aria2c_error_tail("", {"x", "y"}), "y; x");
}

TEST(Aria2cErrorTail, LogLinesComeFromStandardOutputWithoutProgressOrResults) {
  // What aria2c 1.36 prints on standard output when a server answers 416.
  const char* output[] = {
      "[#2d28bb 0B/0B CN:1 DL:0B]",
      "",
      "12/14 12:42:22 [\x1b[1;31mERROR\x1b[0m] CUID#7 - Download aborted. URI=http://127.0.0.1:1/x.bin",
      "Exception: [AbstractCommand.cc:351] errorCode=22 URI=http://127.0.0.1:1/x.bin",
      "  -> [HttpSkipResponseCommand.cc:239] errorCode=22 The response status is not successful. status=416",
      "",
      "Download Results:",
      "gid   |stat|avg speed  |path/URI",
      "2d28bb|ERR |       0B/s|/tmp/x.bin",
      "Status Legend:",
      "(ERR):error occurred.",
  };
  Aria2cLogLines log;
  for (const char* line : output) log.add(line);
  std::string tail = aria2c_error_tail("", log.lines());
  EXPECT_EQ(tail,
            "  -> [HttpSkipResponseCommand.cc:239] errorCode=22 The response status is not successful. status=416; "
            "Exception: [AbstractCommand.cc:351] errorCode=22 URI=http://127.0.0.1:1/x.bin; "
            "12/14 12:42:22 [ERROR] CUID#7 - Download aborted. URI=http://127.0.0.1:1/x.bin");
  EXPECT_TRUE(aria2c_tail_names_ranges(tail));
}

TEST(Aria2cErrorTail, RangeWordsAndStatus) {
  for (std::string_view tail : {"Range not supported", "invalid range header", "status=416"})
    EXPECT_TRUE(aria2c_tail_names_ranges(tail)) << tail;
  for (std::string_view tail : {"", "RANGE", "status=404", "errorCode=3 Resource not found"})
    EXPECT_FALSE(aria2c_tail_names_ranges(tail)) << tail;
}

TEST(OutputLines, SplitsAtLineFeeds) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(output_lines(""), V{});
  EXPECT_EQ(output_lines("a"), V{"a"});
  EXPECT_EQ(output_lines("a\n"), V{"a"});
  EXPECT_EQ(output_lines("a\r\n\nb\r"), (V{"a", "", "b\r"}));
}

}  // namespace
}  // namespace quorvex
