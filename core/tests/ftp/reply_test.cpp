#include "quorvex/ftp/reply.hpp"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/ftp/client_error.hpp"
#include "quorvex/ftp/progress_throttle.hpp"

namespace quorvex::ftp {
namespace {

using Step = ReplyAssembler::Step;

TEST(FtpReply, AssemblesSingleAndMultiLineReplies) {
  struct Case {
    std::vector<std::string> lines;
    Step last;
    Reply reply;
  };
  const Case cases[] = {
      {{"220 ready"}, Step::Done, {220, "ready"}},
      {{"200"}, Step::Done, {200, ""}},
      {{"230-Welcome", " to the console", "230 Logged in"}, Step::Done, {230, "Welcome\n to the console\nLogged in"}},
      // A line of another code, or of the same code with '-', does not end the reply.
      {{"211-Features", "200 not the end", "211-still not", "211 End"}, Step::Done,
       {211, "Features\n200 not the end\n211-still not\nEnd"}},
      {{"22 short"}, Step::BadSyntax, {}},
      {{"abc text"}, Step::BadSyntax, {}},
      {{"220_ready"}, Step::BadSyntax, {}},
      {{""}, Step::BadSyntax, {}},
  };
  for (const auto& c : cases) {
    ReplyAssembler assembler;
    Step step = Step::NeedMore;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      step = assembler.push_line(c.lines[i]);
      if (i + 1 < c.lines.size()) {
        EXPECT_EQ(step, Step::NeedMore) << c.lines[i];
      }
    }
    EXPECT_EQ(step, c.last) << c.lines.front();
    if (step == Step::Done) {
      EXPECT_EQ(assembler.take(), c.reply) << c.lines.front();
    }
  }
}

TEST(FtpReply, AssemblerIsReusedForTheNextReply) {
  ReplyAssembler assembler;
  ASSERT_EQ(assembler.push_line("150-Opening"), Step::NeedMore);
  ASSERT_EQ(assembler.push_line("150 data"), Step::Done);
  EXPECT_EQ(assembler.take().code, 150);
  ASSERT_EQ(assembler.push_line("226 Done"), Step::Done);
  EXPECT_EQ(assembler.take(), (Reply{226, "Done"}));
}

TEST(FtpReply, ParsesPassiveAddresses) {
  struct Case {
    const char* text;
    std::optional<std::array<std::uint8_t, 4>> host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {"Entering Passive Mode (127,0,0,1,195,80).", std::array<std::uint8_t, 4>{127, 0, 0, 1}, 195 * 256 + 80},
      {"Entering Passive Mode 192,168,1,23,0,21", std::array<std::uint8_t, 4>{192, 168, 1, 23}, 21},
      {"=10,0,0,5,255,255", std::array<std::uint8_t, 4>{10, 0, 0, 5}, 65535},
      {"Entering Passive Mode (127,0,0,1,195)", std::nullopt, 0},
      {"Entering Passive Mode (256,0,0,1,1,1)", std::nullopt, 0},
      {"Entering Passive Mode (1,2,3,4,5,1000)", std::nullopt, 0},
      {"Entering Passive Mode (a,b,c,d,e,f)", std::nullopt, 0},
      {"nonsense", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto parsed = parse_passive_reply(c.text);
    ASSERT_EQ(parsed.has_value(), c.host.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, *c.host) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
  }
}

TEST(FtpReply, ParsesTheQuotedFolderOfPwd) {
  EXPECT_EQ(parse_quoted_folder("\"/\" is the current directory"), "/");
  EXPECT_EQ(parse_quoted_folder("\"/sd/say \"\"hi\"\"\" is current"), "/sd/say \"hi\"");
  EXPECT_EQ(parse_quoted_folder("\"\""), "");
  EXPECT_EQ(parse_quoted_folder("/switch is current"), std::nullopt);
  EXPECT_EQ(parse_quoted_folder("\"/switch"), std::nullopt);
}

TEST(FtpClientError, Texts) {
  EXPECT_EQ(ClientError::connection("Connection refused (os error 111)").text(),
            "Connection error: Connection refused (os error 111)");
  EXPECT_EQ(ClientError::invalid_response({530, "Login incorrect."}).text(), "Invalid response: [530] Login incorrect.");
  EXPECT_EQ(ClientError::bad_syntax().text(), "Response contains an invalid syntax");
  EXPECT_EQ(ClientError::invalid_address("Entering Passive Mode (1,2)").text(),
            "Invalid address: Entering Passive Mode (1,2)");
}

TEST(FtpProgressThrottle, ReportsOnlyAfterMoreThan120WholeMilliseconds) {
  using namespace std::chrono;
  const auto t0 = ProgressThrottle::Clock::time_point{} + hours(1);
  ProgressThrottle throttle(t0);
  EXPECT_FALSE(throttle.due(t0));
  EXPECT_FALSE(throttle.due(t0 + milliseconds(120)));
  EXPECT_FALSE(throttle.due(t0 + microseconds(120'900)));
  EXPECT_TRUE(throttle.due(t0 + milliseconds(121)));
  // Counted from the last report, not from the start.
  EXPECT_FALSE(throttle.due(t0 + milliseconds(200)));
  EXPECT_TRUE(throttle.due(t0 + milliseconds(242)));
}

}  // namespace
}  // namespace quorvex::ftp
