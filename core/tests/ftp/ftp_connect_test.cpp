#include "quorvex/ftp/ftp_connect.hpp"

#include <chrono>

#include <gtest/gtest.h>

#include "ftp_test_support.hpp"
#include "quorvex_testing/closed_port.hpp"
#include "quorvex_testing/ftp_test_server.hpp"
#include "quorvex_testing/scripted_ftp_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using testing::FtpTestServer;
using ftp_test::loopback_host;
using testing::ScriptedFtpServer;
using testing::ScriptedPeer;
using testing::TempDir;

std::vector<std::string> with_verb(const std::vector<std::string>& lines, const std::string& verb) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.rfind(verb, 0) == 0) out.push_back(l);
  return out;
}

TEST(FtpConnect, LoginRulesAgainstARealServer) {
  struct Case {
    const char* what;
    bool anonymous_allowed;
    std::string user;
    std::string password;
    std::vector<std::string> users_sent;
    bool ok;
  };
  const Case cases[] = {
      {"blank user logs in as anonymous", true, "  ", "", {"USER anonymous"}, true},
      {"user is trimmed", false, " bob ", " s3cret ", {"USER bob"}, true},
      // The password is sent as stored: trimmed it would not match.
      {"password is not trimmed", false, "bob", "s3cret", {"USER bob", "USER anonymous"}, false},
      {"refused bob is tried once more as anonymous", true, "bob", "wrong", {"USER bob", "USER anonymous"}, true},
      {"refused anonymous is tried once more as ftp", false, "anonymous", "", {"USER anonymous", "USER ftp"}, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    FtpTestServer server(dir.path(), {.anonymous = c.anonymous_allowed, .accounts = {{"bob", " s3cret "}}});
    auto connection = ftp_connect(loopback_host(server.port(), c.user, c.password));
    EXPECT_EQ(connection.has_value(), c.ok) << c.what;
    if (connection) {
      EXPECT_TRUE(connection->quit()) << c.what;
    } else {
      const std::string first_user(c.users_sent.front().substr(5));
      EXPECT_EQ(connection.error().text(), fmt::format("ftp: login 127.0.0.1:{} as {}: Invalid response: [530] {}",
                                                       server.port(), first_user,
                                                       first_user == "anonymous" ? "Anonymous access not allowed."
                                                                                 : "Authentication failed."))
          << c.what;
    }
    EXPECT_EQ(with_verb(server.commands(), "USER "), c.users_sent) << c.what;
  }
}

TEST(FtpConnect, PasswordGoesOutExactlyAsStored) {
  TempDir dir;
  FtpTestServer server(dir.path(), {.anonymous = false, .accounts = {{"bob", " s3cret "}}});
  auto connection = ftp_connect(loopback_host(server.port(), "\tbob\n", " s3cret "));
  ASSERT_TRUE(connection) << connection.error().text();
  ASSERT_TRUE(connection->quit());
  EXPECT_EQ(with_verb(server.commands(), "PASS"), (std::vector<std::string>{"PASS  s3cret "}));
  EXPECT_EQ(with_verb(server.commands(), "TYPE"), (std::vector<std::string>{"TYPE I"}));
}

// Replies that a real server does not give.
TEST(FtpConnect, SecondAttemptUserAndLoginWithoutPassword) {
  ScriptedFtpServer server([](ScriptedPeer& peer) {
    peer.send("220-Welcome");
    peer.send("220 ready");
    while (auto line = peer.read_command()) {
      if (*line == "USER Anonymous") peer.send("530 not you");
      else if (*line == "USER ftp") peer.send("230 logged in without a password");
      else if (*line == "TYPE I") peer.send("200 binary");
      else peer.send("500 unexpected");
    }
  });
  auto connection = ftp_connect(loopback_host(server.port(), "Anonymous", "secret"));
  ASSERT_TRUE(connection) << connection.error().text();
  // Each command is recorded before its reply goes out, so all three are in by now.
  EXPECT_EQ(server.commands(), (std::vector<std::string>{"USER Anonymous", "USER ftp", "TYPE I"}));
}

TEST(FtpConnect, FailuresAndTheirTexts) {
  struct Case {
    const char* what;
    ScriptedFtpServer::Script script;
    std::string text;  // after "ftp: ", {} is "127.0.0.1:port"
  };
  const Case cases[] = {
      {"greeting is not 220", [](ScriptedPeer& p) { p.send("421 Too many users"); p.drain(); },
       "connect {}: Invalid response: [421] Too many users"},
      {"greeting cannot be parsed", [](ScriptedPeer& p) { p.send("hello"); p.drain(); },
       "connect {}: Response contains an invalid syntax"},
      {"closed before greeting", [](ScriptedPeer&) {}, "connect {}: Connection error: connection closed by the server"},
      {"both logins refused",
       [](ScriptedPeer& p) {
         p.send("220 ready");
         int n = 0;
         while (p.read_command()) p.send(++n == 1 ? "530 first refusal" : "530 second refusal");
       },
       "login {} as anonymous: Invalid response: [530] first refusal"},
      {"TYPE I refused",
       [](ScriptedPeer& p) {
         p.send("220 ready");
         while (auto line = p.read_command()) p.send(line->starts_with("USER") ? "230 in" : "504 no binary here");
       },
       "TYPE I: Invalid response: [504] no binary here"},
  };
  for (const auto& c : cases) {
    ScriptedFtpServer server(c.script);
    auto connection = ftp_connect(loopback_host(server.port()));
    ASSERT_FALSE(connection) << c.what;
    EXPECT_EQ(connection.error().kind(), ErrorKind::Ftp) << c.what;
    EXPECT_EQ(connection.error().text(),
              "ftp: " + fmt::format(fmt::runtime(c.text), fmt::format("127.0.0.1:{}", server.port())))
        << c.what;
  }
}

TEST(FtpConnect, RefusedConnection) {
  const auto port = testing::closed_port();
  auto connection = ftp_connect(loopback_host(port));
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().text(),
            fmt::format("ftp: connect 127.0.0.1:{}: Connection error: Connection refused (os error 111)", port));
}

TEST(FtpConnect, SilentServerIsLeftAfterTheGreetingWait) {
  ScriptedFtpServer server([](ScriptedPeer& peer) { peer.drain(); });
  const auto start = std::chrono::steady_clock::now();
  auto connection = ftp_connect(loopback_host(server.port()), {.greeting = 200ms});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(connection);
  EXPECT_EQ(connection.error().text(),
            fmt::format("ftp: connect 127.0.0.1:{}: Connection error: Connection timed out (os error 110)",
                        server.port()));
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 5s);
}

}  // namespace
}  // namespace quorvex
