#include "quorvex/mcp/http_front.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <span>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mcp_test_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using testing::connect_loopback;
using testing::exchange;
using testing::http_response;
using testing::McpTestServer;
using testing::post;
using testing::read_all;
using testing::send_text;

constexpr std::string_view ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr std::string_view pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
constexpr std::string_view json_type = "Content-Type: application/json\r\n";
const std::string health = http_response(200, "OK", R"({"ok":true,"server":"quorvex-switch"})");
const std::string not_post = http_response(405, "Method Not Allowed", R"({"error":"POST /mcp"})");
const std::string not_loopback = http_response(403, "Forbidden", R"({"error":"loopback host only"})");
const std::string cross_origin = http_response(403, "Forbidden", R"({"error":"cross-origin request refused"})");
const std::string pong_reply = http_response(200, "OK", pong);
const std::string accepted = http_response(202, "Accepted", "");
const std::string length_of_ping = "Content-Length: " + std::to_string(ping.size()) + "\r\n";

struct RawCase {
  const char* what;
  std::string request;
  std::string response;
};

std::string with_host(std::string_view extra) { return "Host: 127.0.0.1:3939\r\n" + std::string(extra); }

// An IPv4 address on loopback; port 0 lets the system choose. Plain data: a forked child uses it too.
sockaddr_in loopback_address(std::uint16_t port, in_addr_t host = INADDR_LOOPBACK) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host);
  return address;
}

class McpFrontEnd : public ::testing::Test {
 protected:
  McpTestServer server_;
};

TEST_F(McpFrontEnd, RawRequestsGetTheirFixedAnswers) {
  const std::vector<RawCase> cases = {
      {"health without headers", "GET /health HTTP/1.1\r\n\r\n", health},
      {"health with a foreign host", "GET /health HTTP/1.1\r\nHost: example.com\r\nOrigin: null\r\n\r\n", health},
      {"health with a query", "GET /health?x=1 HTTP/1.1\r\n\r\n", not_post},
      {"HEAD of health", "HEAD /health HTTP/1.1\r\n\r\n", not_post},
      {"GET of the endpoint", "GET /mcp HTTP/1.1\r\nHost: localhost\r\n\r\n", not_post},
      {"DELETE", "DELETE /mcp HTTP/1.1\r\nHost: localhost\r\n\r\n", not_post},
      {"empty request", "\r\n", not_post},
      {"any path of a POST", "POST /some/where HTTP/1.1\r\nHost: localhost\r\n" + length_of_ping + "\r\n" +
                                 std::string(ping),
       pong_reply},
      // Host
      {"localhost in capitals", post("Host: LOCALHOST:3939\r\n", ping), pong_reply},
      {"127.0.0.1 without port", post("Host: 127.0.0.1\r\n", ping), pong_reply},
      {"IPv6 loopback", post("Host: [::1]:3939\r\n", ping), pong_reply},
      {"no host", post("", ping), not_loopback},
      {"other machine", post("Host: example.com\r\n", ping), not_loopback},
      {"127.0.0.2", post("Host: 127.0.0.2:3939\r\n", ping), not_loopback},
      {"localhost as a prefix", post("Host: localhost.evil.com\r\n", ping), not_loopback},
      {"space before the colon", post("Host : localhost\r\n", ping), not_loopback},
      {"last host counts", post("Host: 127.0.0.1\r\nhost: evil.com\r\n", ping), not_loopback},
      // Origin, compared by its host exactly
      {"origin with port", post(with_host("Origin: http://127.0.0.1:3000\r\n"), ping), pong_reply},
      {"origin of a dev server", post(with_host("Origin: http://127.0.0.1:5173\r\n"), ping), pong_reply},
      {"origin IPv6", post(with_host("Origin: http://[::1]:3939\r\n"), ping), pong_reply},
      {"origin https localhost", post(with_host("Origin: HTTPS://LocalHost\r\n"), ping), pong_reply},
      {"empty origin ignored", post(with_host("Origin:\r\n"), ping), pong_reply},
      {"origin null", post(with_host("Origin: null\r\n"), ping), cross_origin},
      {"origin prefix host", post(with_host("Origin: http://localhost.evil.com\r\n"), ping), cross_origin},
      {"origin 127.0.0.10", post(with_host("Origin: http://127.0.0.10\r\n"), ping), cross_origin},
      {"origin with a path", post(with_host("Origin: http://localhost:80/x\r\n"), ping), cross_origin},
      {"origin with a user", post(with_host("Origin: http://localhost@evil.com\r\n"), ping), cross_origin},
      {"origin other scheme", post(with_host("Origin: ftp://localhost\r\n"), ping), cross_origin},
      {"origin empty port", post(with_host("Origin: http://localhost:\r\n"), ping), cross_origin},
      // Content-Type
      {"json in capitals with charset", post(with_host("Content-Type: APPLICATION/JSON; charset=utf-8\r\n"), ping),
       pong_reply},
      {"text/plain", post(with_host("Content-Type: text/plain\r\n"), ping),
       http_response(415, "Unsupported Media Type", R"({"error":"application/json required"})")},
      {"no content type", post(with_host(""), ping), pong_reply},
      // Length and body
      {"one byte over 8 MiB", post(with_host("Content-Length: 8388609\r\n"), "", false),
       http_response(413, "Payload Too Large", R"({"error":"request too large"})")},
      {"no length", post(with_host(json_type), ping, false), accepted},
      {"length not a number", post(with_host("Content-Length: 4x\r\n"), ping, false), accepted},
      {"length with plus", post(with_host("Content-Length: +" + std::to_string(ping.size()) + "\r\n"), ping, false),
       pong_reply},
      {"invalid JSON", post(with_host(json_type), "{\"id\":1,"), accepted},
      {"notification", post(with_host(json_type), R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
       accepted},
      {"nesting beyond the bound", post(with_host(json_type), R"({"id":)" + std::string(200, '[') +
                                                                   std::string(200, ']') + R"(,"method":"ping"})"),
       accepted},
      {"nesting at the bound", post(with_host(json_type), R"({"jsonrpc":"2.0","id":1,"method":"ping","x":)" +
                                                               std::string(127, '[') + std::string(127, ']') + "}"),
       pong_reply},
      {"nesting one past the bound", post(with_host(json_type), R"({"jsonrpc":"2.0","id":1,"method":"ping","x":)" +
                                                                     std::string(128, '[') + std::string(128, ']') + "}"),
       accepted},
      // Bounds: closed without an answer
      {"request line over 8 KiB", "POST /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", ""},
      {"header line over 8 KiB", post(with_host("X-Big: " + std::string(9000, 'b') + "\r\n"), ping), ""},
      {"too many header lines", post(with_host([] {
                                        std::string lines;
                                        for (int i = 0; i < 200; ++i) lines += "X-N: " + std::to_string(i) + "\r\n";
                                        return lines;
                                      }()),
                                      ping),
       ""},
      {"invalid UTF-8 in a header", post(with_host("X-Bad: \xff\xfe\r\n"), ping), ""},
      {"body shorter than its length", post(with_host("Content-Length: 100\r\n"), ping, false), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(exchange(server_.port(), c.request), c.response) << c.what;
}

// What counts is the bound, not the time: a sanitized build among others needs more than the 10 s that a
// client is given to send its request.
TEST(McpFrontEndBounds, BodyOfExactly8MiBIsRead) {
  McpServerOptions options;
  options.request_deadline = std::chrono::minutes(2);
  McpTestServer server(config_defaults(), options);
  std::string body(ping);
  body.insert(body.size() - 1, std::string(mcp_max_body - body.size(), ' '));
  ASSERT_EQ(body.size(), mcp_max_body);
  UniqueFd fd = connect_loopback(server.port());
  send_text(fd.get(), post(with_host(json_type), body));
  ::shutdown(fd.get(), SHUT_WR);
  EXPECT_EQ(read_all(fd.get(), std::chrono::minutes(2)), pong_reply);
}

TEST(McpFrontEndBounds, SilentClientIsDroppedAtTheDeadline) {
  McpServerOptions options;
  options.request_deadline = std::chrono::milliseconds(200);
  McpTestServer server(config_defaults(), options);
  UniqueFd fd = connect_loopback(server.port());
  send_text(fd.get(), post(with_host("Content-Length: 10\r\n"), "", false));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(read_all(fd.get(), std::chrono::seconds(5)), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(McpFrontEndBounds, ConnectionsBeyondTheBoundWaitForAPlace) {
  McpServerOptions options;
  options.max_connections = 2;
  McpTestServer server(config_defaults(), options);
  UniqueFd first = connect_loopback(server.port());
  UniqueFd second = connect_loopback(server.port());
  send_text(first.get(), "POST");
  send_text(second.get(), "POST");
  UniqueFd third = connect_loopback(server.port());
  send_text(third.get(), "GET /health HTTP/1.1\r\n\r\n");
  EXPECT_EQ(read_all(third.get(), std::chrono::milliseconds(300)), "");

  // A finished connection frees its place, and the waiting client is served.
  send_text(first.get(), " /mcp HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(read_all(first.get()), accepted);
  EXPECT_EQ(read_all(third.get()), health);
}

TEST(McpFrontEndBounds, TricklingClientsKeepNoOtherClientOut) {
  McpServerOptions options;
  options.request_deadline = std::chrono::seconds(1);
  McpTestServer server(config_defaults(), options);
  // More than the places, each sending a byte of a head that never ends every 200 ms and coming back at once
  // when dropped.
  constexpr int tricklers = 40;
  ASSERT_GT(std::size_t{tricklers}, options.max_connections);
  std::atomic<bool> done{false};
  std::atomic<int> connected{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < tricklers; ++i)
    threads.emplace_back([&] {
      bool counted = false;
      while (!done.load()) {
        UniqueFd fd = connect_loopback(server.port());
        if (!fd) continue;
        send_text(fd.get(), "POST /mcp HTTP/1.1\r\nX-Slow: ");
        if (!counted) {
          counted = true;
          ++connected;
          connected.notify_all();
        }
        while (!done.load()) {
          pollfd ready{fd.get(), POLLIN, 0};
          if (::poll(&ready, 1, 200) != 0) break;  // dropped
          send_text(fd.get(), "a");
        }
      }
    });
  for (int n = connected.load(); n < tricklers; n = connected.load()) connected.wait(n);

  UniqueFd fd = connect_loopback(server.port());
  send_text(fd.get(), post(with_host(json_type), ping));
  std::string answer = read_all(fd.get(), std::chrono::seconds(30));
  done.store(true);
  for (auto& t : threads) t.join();
  EXPECT_EQ(answer, pong_reply);
}

TEST(McpFrontEndBounds, ClientsThatDoNotTakeTheirReplyKeepNoOtherClientOut) {
  McpServerOptions options;
  options.reply_deadline = std::chrono::seconds(1);
  options.max_connections = 8;
  McpTestServer server(config_defaults(), options);
  // An unknown method is echoed in the error, so each of these gets a reply of 6 MiB: more than the socket
  // buffers take while the client's own receive buffer stays small and unread.
  const std::string request =
      post(with_host(json_type), R"({"jsonrpc":"2.0","id":1,"method":")" + std::string(6 << 20, 'm') + R"("})");
  std::vector<UniqueFd> silent;
  for (std::size_t i = 0; i < options.max_connections + 4; ++i) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int small = 4096;
    ASSERT_EQ(::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    const sockaddr_in address = loopback_address(server.port());
    ASSERT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    silent.push_back(std::move(fd));
  }
  // Bodies go out on threads of their own: a client waiting for a place cannot send all of its body yet.
  std::vector<std::thread> senders;
  for (const auto& fd : silent) senders.emplace_back([&request, fd = fd.get()] { send_text(fd, request); });

  UniqueFd fd = connect_loopback(server.port());
  send_text(fd.get(), post(with_host(json_type), ping));
  std::string answer = read_all(fd.get(), std::chrono::seconds(30));
  for (const auto& held : silent) ::shutdown(held.get(), SHUT_RDWR);
  for (auto& t : senders) t.join();
  EXPECT_EQ(answer, pong_reply);
}

TEST(McpFrontEndBounds, AStalledClientHoldsUpNoOtherAndManyClientsAreAllServed) {
  McpTestServer server;
  UniqueFd stalled = connect_loopback(server.port());
  send_text(stalled.get(), "POST /mcp HTTP/1.1\r\nHost: localhost\r\n");
  EXPECT_EQ(exchange(server.port(), "GET /health HTTP/1.1\r\n\r\n"), health);

  // Threads are reused between requests; every request still gets its own answer.
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&] {
      for (int i = 0; i < 50; ++i)
        if (exchange(server.port(), post(with_host(json_type), ping)) == pong_reply) ++answered;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(answered.load(), 400);
}

TEST(McpFrontEndBounds, StopEndsTheListenerAndARequestInProgressIsStillAnswered) {
  McpTestServer server;
  UniqueFd fd = connect_loopback(server.port());
  send_text(fd.get(), "POST /mcp HTTP/1.1\r\nHost: localhost\r\n");
  // Let the listener take the connection before the flag is set.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  server.stop();
  EXPECT_TRUE(server.status().has_value());
  EXPECT_FALSE(connect_loopback(server.port()));
  send_text(fd.get(), length_of_ping + "\r\n" + std::string(ping));
  EXPECT_EQ(read_all(fd.get()), pong_reply);
}

const std::string other_user = http_response(403, "Forbidden", R"({"error":"connection of another user refused"})");

// A tool call that leaves a mark: the parts of a split.
std::string split_request(const std::filesystem::path& file) {
  return post(with_host(json_type),
              nlohmann::json({{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", "tools/call"},
                              {"params", {{"name", "nsp_split"}, {"arguments", {{"path", file.string()}}}}}})
                  .dump());
}

TEST(McpPeerOwner, OnlyAPeerOfTheProgramsOwnUserIsServed) {
  struct Case {
    const char* what;
    PeerOwnerLookup lookup;
    bool served;
  };
  const uid_t me = ::geteuid();
  const std::vector<Case> cases = {
      {"same user", [me](int) -> Result<uid_t> { return me; }, true},
      {"another user", [me](int) -> Result<uid_t> { return me + 1; }, false},
      {"no socket found",
       [](int) -> Result<uid_t> { return fail(CoreError::not_found("no local socket for the peer")); }, false},
      {"table unreadable", [](int) -> Result<uid_t> { return fail(CoreError::io("denied")); }, false},
  };
  for (const auto& c : cases) {
    McpServerOptions options;
    options.peer_owner = c.lookup;
    McpTestServer server(config_defaults(), options);
    testing::TempDir tmp;
    testing::write_file(tmp / "game.nsp", "nsp");
    std::string answer = exchange(server.port(), split_request(tmp / "game.nsp"));
    if (c.served) {
      EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK")) << c.what << ": " << answer;
      EXPECT_TRUE(std::filesystem::exists(tmp / "game.nsp.00")) << c.what;
      EXPECT_EQ(exchange(server.port(), "GET /health HTTP/1.1\r\n\r\n"), health) << c.what;
    } else {
      EXPECT_EQ(answer, other_user) << c.what;
      EXPECT_FALSE(std::filesystem::exists(tmp / "game.nsp.00")) << c.what;
      EXPECT_EQ(exchange(server.port(), "GET /health HTTP/1.1\r\n\r\n"), other_user) << c.what;
    }
  }
}

// Starts `count` connections to 127.0.0.1:port from the source address `from`, never to be used or closed
// by the test until it ends, and does not wait for them to be set up. Only system calls: a forked child
// runs it too. False when a socket cannot be made.
bool open_held_connections(std::uint16_t port, in_addr_t from, std::span<int> fds) {
  const sockaddr_in source = loopback_address(0, from);
  const sockaddr_in server = loopback_address(port);
  for (int& fd : fds) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 && errno != EINPROGRESS)
      return false;
  }
  return true;
}

constexpr std::size_t held_connections = 300;

// The owner's health check, made after another user's connections: their 403s must not keep it waiting.
// The bound is far below the request deadline the tests set, so a refusal that waits for the client fails it.
std::string owner_health_check(std::uint16_t port) {
  UniqueFd fd = connect_loopback(port);
  send_text(fd.get(), "GET /health HTTP/1.1\r\n\r\n");
  return read_all(fd.get(), std::chrono::seconds(30));
}

TEST(McpPeerOwner, HundredsOfConnectionsHeldOpenByAnotherUserKeepTheOwnerWaitingOnlyBriefly) {
  constexpr in_addr_t other_address = INADDR_LOOPBACK + 1;  // 127.0.0.2
  McpServerOptions options;
  options.request_deadline = std::chrono::seconds(60);
  const uid_t me = ::geteuid();
  options.peer_owner = [me](int fd) -> Result<uid_t> {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return fail(CoreError::last_os_error());
    return ntohl(peer.sin_addr.s_addr) == other_address ? me + 1 : me;
  };
  McpTestServer server(config_defaults(), options);
  std::vector<int> held(held_connections, -1);
  const bool opened = open_held_connections(server.port(), other_address, held);
  std::string answer;
  if (opened) answer = owner_health_check(server.port());
  for (int fd : held)
    if (fd >= 0) ::close(fd);
  ASSERT_TRUE(opened) << std::strerror(errno);
  EXPECT_EQ(answer, health);
}

TEST(McpPeerOwner, AClientRunAsAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  constexpr uid_t nobody = 65534;
  McpTestServer server;
  testing::TempDir tmp;
  testing::write_file(tmp / "game.nsp", "nsp");
  // Made before the fork: the child only makes system calls.
  const std::string request = split_request(tmp / "game.nsp");
  const std::uint16_t port = server.port();
  int answer_pipe[2];
  ASSERT_EQ(::pipe2(answer_pipe, O_CLOEXEC), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(answer_pipe[0]);
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback_address(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) ::_exit(4);
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
      if (::write(answer_pipe[1], buffer, static_cast<std::size_t>(n)) != n) ::_exit(5);
    ::_exit(0);
  }
  ::close(answer_pipe[1]);
  UniqueFd answer_end(answer_pipe[0]);
  // The child ends once the server has closed the connection.
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = ::read(answer_end.get(), buffer, sizeof buffer)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(n));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(answer, other_user);
  EXPECT_FALSE(std::filesystem::exists(tmp / "game.nsp.00"));
  // The program's own user is still served.
  EXPECT_TRUE(testing::exchange(port, split_request(tmp / "game.nsp")).starts_with("HTTP/1.1 200 OK"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "game.nsp.00"));
}

TEST(McpPeerOwner, ConnectionsHeldOpenAsAnotherUserKeepTheOwnerWaitingOnlyBriefly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client as another user";
  constexpr uid_t nobody = 65534;
  McpServerOptions options;
  options.request_deadline = std::chrono::seconds(60);
  McpTestServer server(config_defaults(), options);
  const std::uint16_t port = server.port();
  int ready_pipe[2];
  int stop_pipe[2];
  ASSERT_EQ(::pipe2(ready_pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(stop_pipe, O_CLOEXEC), 0);
  std::array<int, held_connections> held{};
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready_pipe[0]);
    ::close(stop_pipe[1]);
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
    if (!open_held_connections(port, INADDR_LOOPBACK, held)) ::_exit(3);
    if (::write(ready_pipe[1], "r", 1) != 1) ::_exit(4);
    // Holds every connection until the test is done.
    char end;
    (void)::read(stop_pipe[0], &end, 1);
    ::_exit(0);
  }
  ::close(ready_pipe[1]);
  ::close(stop_pipe[0]);
  UniqueFd ready(ready_pipe[0]);
  UniqueFd stop(stop_pipe[1]);
  char mark = 0;
  const bool opened = ::read(ready.get(), &mark, 1) == 1;
  std::string answer;
  if (opened) answer = owner_health_check(port);
  stop.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(opened);
  EXPECT_EQ(answer, health);
}

TEST(McpOriginAllowed, MatchesTheLoopbackHostsOnly) {
  EXPECT_TRUE(mcp_origin_allowed("http://localhost"));
  EXPECT_TRUE(mcp_origin_allowed("https://127.0.0.1:65535"));
  EXPECT_FALSE(mcp_origin_allowed("http://[::1"));
  EXPECT_FALSE(mcp_origin_allowed("http://127.0.0.1:123456"));
  EXPECT_FALSE(mcp_origin_allowed("http://127.0.0.1:80:80"));
  EXPECT_FALSE(mcp_origin_allowed("localhost"));
}

}  // namespace
}  // namespace quorvex
