#include <sys/socket.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/net/line_reader.hpp"
#include "quorvex/net/request_head.hpp"
#include "quorvex/net/socket_io.hpp"
#include "quorvex/core/fd.hpp"

namespace quorvex {
namespace {

// Hands out its bytes in pieces of random size, then ends or fails.
class ChoppedSource final : public ByteSource {
 public:
  ChoppedSource(std::string bytes, unsigned seed, std::size_t max_piece = 64, bool fail_at_end = false)
      : bytes_(std::move(bytes)), rng_(seed), max_piece_(max_piece), fail_at_end_(fail_at_end) {}

  Result<std::size_t> read_some(std::span<char> out) override {
    if (pos_ == bytes_.size()) {
      if (fail_at_end_) return fail(CoreError::io("Resource temporarily unavailable (os error 11)"));
      return 0;
    }
    std::size_t piece = std::uniform_int_distribution<std::size_t>(1, max_piece_)(rng_);
    std::size_t n = std::min({piece, out.size(), bytes_.size() - pos_});
    std::copy_n(bytes_.data() + pos_, n, out.data());
    pos_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::mt19937 rng_;
  std::size_t max_piece_;
  bool fail_at_end_;
  std::size_t pos_ = 0;
};

// What read_line should give: the input cut after every "\n", the rest last.
std::vector<std::string> reference_lines(const std::string& input) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\n') {
      lines.push_back(input.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < input.size()) lines.push_back(input.substr(start));
  return lines;
}

std::string random_text(std::mt19937& rng, std::size_t size) {
  // Mostly printable, with line feeds, carriage returns and high bytes mixed in.
  static const std::string alphabet = "abcdefgh: \t\r\n\n\x80\xff-=";
  std::string out(size, '\0');
  for (auto& c : out) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
  return out;
}

TEST(LineReader, RandomInputsSplitLikeTheReference) {
  std::mt19937 rng(7);
  for (unsigned round = 0; round < 300; ++round) {
    std::string input = random_text(rng, std::uniform_int_distribution<std::size_t>(0, 40000)(rng));
    ChoppedSource source(input, round, round % 2 ? 9000 : 37);
    LineReader reader(source, LineReader::no_limit);
    std::vector<std::string> got;
    for (;;) {
      auto line = reader.read_line();
      ASSERT_TRUE(line) << line.error().text();
      if (line->empty()) break;
      got.push_back(*line);
    }
    ASSERT_EQ(got, reference_lines(input)) << "round " << round;
  }
}

TEST(LineReader, LimitFailsExactlyTheFirstLongLine) {
  std::mt19937 rng(11);
  for (unsigned round = 0; round < 300; ++round) {
    std::size_t limit = std::uniform_int_distribution<std::size_t>(1, 300)(rng);
    std::string input = random_text(rng, std::uniform_int_distribution<std::size_t>(0, 3000)(rng));
    auto expected = reference_lines(input);
    ChoppedSource source(input, round);
    LineReader reader(source, limit);
    for (const auto& want : expected) {
      auto line = reader.read_line();
      if (want.size() > limit) {
        ASSERT_FALSE(line) << "round " << round;
        EXPECT_EQ(line.error().kind(), ErrorKind::InvalidData);
        break;
      }
      ASSERT_TRUE(line) << "round " << round;
      ASSERT_EQ(*line, want);
    }
  }
}

TEST(LineReader, LongLineFailsWithoutReadingItWhole) {
  // A client streaming one endless line must not make the reader swallow it all.
  std::string input(1 << 20, 'a');
  ChoppedSource source(input, 1, 4096);
  LineReader reader(source);
  auto line = reader.read_line();
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().text(), "invalid data: line longer than 8192 bytes");
  std::vector<char> rest(input.size());
  std::size_t total = 0;
  for (std::size_t n; (n = *reader.read_some(std::span(rest).subspan(total))) > 0;) total += n;
  EXPECT_GT(total, input.size() - 2 * LineReader::buffer_size);
}

TEST(LineReader, LineOfExactlyTheLimitPasses) {
  std::string line(8191, 'x');
  line += '\n';
  ChoppedSource source(line + "next\n", 3, 5000);
  LineReader reader(source);
  EXPECT_EQ(*reader.read_line(), line);
  EXPECT_EQ(*reader.read_line(), "next\n");
  EXPECT_EQ(*reader.read_line(), "");
}

TEST(LineReader, SourceErrorsReachTheCaller) {
  ChoppedSource source("GET / HTTP/1.1\r\nRange: by", 5, 4, true);
  LineReader reader(source);
  ASSERT_TRUE(reader.read_line());
  auto line = reader.read_line();
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().kind(), ErrorKind::Io);
}

TEST(LineReader, BodyFollowsTheHeadAcrossBufferBoundaries) {
  std::mt19937 rng(3);
  for (unsigned round = 0; round < 50; ++round) {
    std::string body = random_text(rng, std::uniform_int_distribution<std::size_t>(0, 30000)(rng));
    std::string input = "POST /mcp HTTP/1.1\r\nContent-Length: x\r\n\r\n" + body;
    ChoppedSource source(input, round, round % 2 ? 20000 : 100);
    LineReader reader(source);
    ASSERT_TRUE(read_text_line(reader));
    ASSERT_EQ(read_header_fields(reader)->size(), 1u);
    std::string got(body.size(), '\0');
    ASSERT_TRUE(reader.read_exact(std::span(got)));
    ASSERT_EQ(got, body);
    char extra;
    EXPECT_EQ(*reader.read_some(std::span(&extra, 1)), 0u);
  }
}

TEST(LineReader, ReadExactFailsWhenTheStreamEndsEarly) {
  ChoppedSource source("head\nabc", 1);
  LineReader reader(source);
  ASSERT_TRUE(reader.read_line());
  std::string got(4, '\0');
  auto status = reader.read_exact(std::span(got));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "io: failed to fill whole buffer");
}

TEST(RequestHead, TruncatedHeadsGiveAPrefixOfTheFields) {
  const std::string head =
      "GET /0/game.nsp HTTP/1.1\r\nHost: 127.0.0.1:8000\r\nRange: bytes=0-99\r\nUser-Agent: x\r\n\r\n";
  ChoppedSource whole_source(head, 1);
  LineReader whole_reader(whole_source);
  ASSERT_TRUE(read_text_line(whole_reader));
  auto whole = *read_header_fields(whole_reader);
  ASSERT_EQ(whole.size(), 3u);
  for (std::size_t cut = 0; cut <= head.size(); ++cut) {
    ChoppedSource source(head.substr(0, cut), static_cast<unsigned>(cut), 7);
    LineReader reader(source);
    auto line = read_text_line(reader);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, head.substr(0, std::min(cut, head.find('\n') + 1)));
    auto fields = read_header_fields(reader);
    ASSERT_TRUE(fields);
    ASSERT_LE(fields->size(), whole.size());
    for (std::size_t i = 0; i < fields->size(); ++i) {
      EXPECT_EQ((*fields)[i].name, whole[i].name) << cut;
      // Only the field the cut fell into may be short.
      if (i + 1 < fields->size()) {
        EXPECT_EQ((*fields)[i].value, whole[i].value) << cut;
      }
    }
  }
}

TEST(RequestHead, HeaderLineBoundCountsSkippedLinesToo) {
  const std::string head = "A: 1\r\nno colon\r\nB: 2\r\n\r\nbody";
  for (std::size_t bound : {3u, 2u}) {
    ChoppedSource source(head, 5, 3);
    LineReader reader(source);
    auto fields = read_header_fields(reader, bound);
    if (bound == 3) {
      ASSERT_TRUE(fields);
      EXPECT_EQ(fields->size(), 2u);
    } else {
      ASSERT_FALSE(fields);
      EXPECT_EQ(fields.error().text(), "invalid data: more than 2 header lines");
    }
  }
}

TEST(RequestHead, LinesMustBeUtf8) {
  struct Case {
    std::string line;
    bool valid;
  } cases[] = {
      {"GET /0/\xC3\x84pfel.nsp HTTP/1.1\r\n", true},
      {"GET /0/\xEF\xBF\xBD.nsp HTTP/1.1\r\n", true},  // U+FFFD itself is fine
      {"GET /0/\xF0\x9F\x8E\xAE HTTP/1.1\r\n", true},
      {"GET /\xff HTTP/1.1\r\n", false},
      {"GET /\xC3 HTTP/1.1\r\n", false},             // cut short
      {"GET /\xED\xA0\x80 HTTP/1.1\r\n", false},     // a surrogate
      {"GET /\xC0\xAF HTTP/1.1\r\n", false},         // overlong
      {"GET /\xEF\xBF HTTP/1.1\r\n", false},
  };
  for (const auto& c : cases) {
    ChoppedSource source(c.line, 1);
    LineReader reader(source);
    auto line = read_text_line(reader);
    EXPECT_EQ(line.has_value(), c.valid) << c.line;
    if (!c.valid) {
      EXPECT_EQ(line.error().kind(), ErrorKind::InvalidData);
    }
  }
}

TEST(RequestHead, RequestLineWords) {
  struct Case {
    std::string line, method, target;
  } cases[] = {
      {"GET /0/x HTTP/1.1\r\n", "GET", "/0/x"},
      {"HEAD   //0/x\tHTTP/1.0\n", "HEAD", "//0/x"},
      {"GET\r\n", "GET", "/"},
      {"", "", "/"},
      {"  \r\n", "", "/"},
      {"A B C D", "A", "B"},
  };
  for (const auto& c : cases) {
    auto got = parse_request_line(c.line);
    EXPECT_EQ(got.method, c.method) << c.line;
    EXPECT_EQ(got.target, c.target) << c.line;
  }
}

TEST(RequestHead, HeaderLines) {
  struct Case {
    std::string line;
    bool has_colon;
    std::string name, value;
  } cases[] = {
      {"Range: bytes=0-99\r\n", true, "Range", "bytes=0-99"},
      {"RANGE:bytes=1-\n", true, "RANGE", "bytes=1-"},
      {"Range : bytes=0-1\r\n", true, "Range ", "bytes=0-1"},
      {"Host: [::1]:3939\r\n", true, "Host", "[::1]:3939"},
      {"no colon here\r\n", false, "", ""},
      {"Empty:\r\n", true, "Empty", ""},
  };
  for (const auto& c : cases) {
    auto got = parse_header_line(c.line);
    ASSERT_EQ(got.has_value(), c.has_colon) << c.line;
    if (!got) continue;
    EXPECT_EQ(got->name, c.name);
    EXPECT_EQ(got->value, c.value);
  }
  std::vector<HeaderField> fields{{"range", "bytes=1-"}, {"Host", "a"}, {"RANGE", "bytes=2-"}, {"Range ", "x"}};
  ASSERT_NE(find_header(fields, "Range"), nullptr);
  EXPECT_EQ(*find_header(fields, "Range"), "bytes=2-");
  EXPECT_EQ(find_header(fields, "Origin"), nullptr);
}

TEST(SocketSource, ReceiveTimeOutFailsTheRead) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  UniqueFd ours(fds[0]), theirs(fds[1]);
  ASSERT_TRUE(set_receive_timeout(ours.get(), std::chrono::milliseconds(50)));
  ASSERT_TRUE(send_all(theirs.get(), std::string_view("GET / HTTP/1.1\r\n")));
  SocketSource source(ours.get());
  LineReader reader(source);
  EXPECT_EQ(*reader.read_line(), "GET / HTTP/1.1\r\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(reader.read_line());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  theirs.reset();
  EXPECT_FALSE(send_all(ours.get(), std::string_view("x")));  // EPIPE, and no signal
}

}  // namespace
}  // namespace quorvex
