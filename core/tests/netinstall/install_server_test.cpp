#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/netinstall/http_range.hpp"
#include "quorvex/netinstall/install_server.hpp"
#include "quorvex_testing/fake_lan_console.hpp"
#include "quorvex_testing/http_fetch.hpp"
#include "quorvex_testing/raw_http.hpp"
#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::http_fetch;
using testing::pattern_bytes;
using testing::raw_http_exchange;

class InstallServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(dir / "game one.nsp", content);
    testing::write_file(dir / "empty.nsp", "");
    // A FIFO that nobody writes would hold a plain open for ever.
    testing::make_special_file(testing::SpecialFile::Fifo, dir / "pipe.nsp");
    testing::make_special_file(testing::SpecialFile::Folder, dir / "folder.nsp");
    files = {dir / "game one.nsp", dir / "empty.nsp", dir / "missing.nsp", dir / "pipe.nsp", dir / "folder.nsp"};
    auto started = start_install_server(files, job, {"127.0.0.1", 300ms});
    ASSERT_TRUE(started) << started.error().text();
    server.emplace(std::move(*started));
    server->gate().allow("127.0.0.1");
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(server->port()) + path; }
  std::string whole() const { return write_response_head(content.size(), std::nullopt) + content; }
  std::string part(std::uint64_t start, std::uint64_t end) const {
    return write_response_head(content.size(), ByteRange{start, end}) + content.substr(start, end - start + 1);
  }

  testing::TempDir dir;
  std::string content = pattern_bytes(1000, 8);
  std::vector<fs::path> files;
  JobContext job = JobContext::standalone(3);
  std::optional<InstallServer> server;
};

TEST_F(InstallServerTest, AnswersByIndexAndRange) {
  std::string empty_head = write_response_head(0, std::nullopt);
  struct Case {
    std::string request;
    std::string reply;
  } cases[] = {
      {"GET /0/game.nsp HTTP/1.1\r\n\r\n", whole()},
      {"GET /0 HTTP/1.1\r\n\r\n", whole()},
      {"GET //0/x HTTP/1.1\r\n\r\n", whole()},
      {"GET /+0/anything HTTP/1.1\r\nHost: x\r\n\r\n", whole()},
      {"GET /0/x HTTP/1.1\n\n", whole()},
      {"POST /0/x HTTP/1.1\r\n\r\n", whole()},
      {"GET /0/x?y=1 HTTP/1.1\r\nRANGE: bytes=0-99\r\n\r\n", part(0, 99)},
      {"GET /0/x HTTP/1.1\r\nRange: bytes=900-\r\n\r\n", part(900, 999)},
      {"GET /0/x HTTP/1.1\r\nRange: bytes=0-5000\r\n\r\n", part(0, 999)},
      {"GET /0/x HTTP/1.1\r\nRange: bytes=-100\r\n\r\n", whole()},
      {"GET /0/x HTTP/1.1\r\nRange : bytes=0-99\r\n\r\n", whole()},
      {"GET /0/x HTTP/1.1\r\nRange: bytes=0-9\r\nrange: bytes=10-19\r\n\r\n", part(10, 19)},
      {"HEAD /0/x HTTP/1.1\r\n\r\n", write_response_head(1000, std::nullopt)},
      {"HEAD /0/x HTTP/1.1\r\nRange: bytes=900-\r\n\r\n", write_response_head(1000, ByteRange{900, 999})},
      {"GET /1/empty.nsp HTTP/1.1\r\n\r\n", empty_head},
      {"GET /1/empty.nsp HTTP/1.1\r\nRange: bytes=0-\r\n\r\n", empty_head},
      // Closed without a byte:
      {"GET / HTTP/1.1\r\n\r\n", ""},
      {"GET /abc/x HTTP/1.1\r\n\r\n", ""},
      {"GET /-1/x HTTP/1.1\r\n\r\n", ""},
      {"GET /5/x HTTP/1.1\r\n\r\n", ""},
      {"GET /18446744073709551616/x HTTP/1.1\r\n\r\n", ""},
      {"GET /2/missing.nsp HTTP/1.1\r\n\r\n", ""},
      {"GET /3/pipe.nsp HTTP/1.1\r\n\r\n", ""},
      {"HEAD /3/pipe.nsp HTTP/1.1\r\n\r\n", ""},
      {"GET /4/folder.nsp HTTP/1.1\r\n\r\n", ""},
      {"GET /0/\xff HTTP/1.1\r\n\r\n", ""},
      {"GET /0/x HTTP/1.1\r\nX-Name: \xff\r\n\r\n", ""},
  };
  for (const auto& c : cases) {
    auto reply = raw_http_exchange(server->port(), c.request);
    ASSERT_TRUE(reply) << c.request;
    EXPECT_EQ(*reply, c.reply) << c.request;
  }
}

TEST_F(InstallServerTest, LinesLongerThanEightKibEndTheConnection) {
  std::string line = "GET /0/";
  line += std::string(8192 - line.size() - std::string(" HTTP/1.1\r\n").size(), 'a') + " HTTP/1.1\r\n";
  ASSERT_EQ(line.size(), 8192u);
  EXPECT_EQ(raw_http_exchange(server->port(), line + "\r\n"), whole());
  line.insert(7, "a");
  EXPECT_EQ(raw_http_exchange(server->port(), line + "\r\n"), "");
  std::string header = "X-Long: " + std::string(9000, 'b') + "\r\n";
  EXPECT_EQ(raw_http_exchange(server->port(), "GET /0/x HTTP/1.1\r\n" + header + "\r\n"), "");
}

TEST_F(InstallServerTest, SilentClientIsDropped) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(raw_http_exchange(server->port(), ""), "");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 5s);
}

TEST_F(InstallServerTest, OnlyTheConsoleIsAnswered) {
  EXPECT_EQ(raw_http_exchange(server->port(), "GET /0/x HTTP/1.1\r\n\r\n", "127.0.0.2"), "");
  server->gate().allow("127.0.0.2");
  EXPECT_EQ(raw_http_exchange(server->port(), "GET /0/x HTTP/1.1\r\n\r\n", "127.0.0.2"), whole());
  EXPECT_EQ(raw_http_exchange(server->port(), "GET /0/x HTTP/1.1\r\n\r\n", "127.0.0.1"), "");
}

TEST_F(InstallServerTest, NobodyIsAnsweredBeforeTheLinkIsUp) {
  auto fresh = start_install_server(files, job, {"127.0.0.1", 300ms});
  ASSERT_TRUE(fresh);
  EXPECT_EQ(raw_http_exchange(fresh->port(), "GET /0/x HTTP/1.1\r\n\r\n"), "");
}

TEST_F(InstallServerTest, CancelledJobGetsTheHeadOnly) {
  job.request_cancel();
  EXPECT_EQ(raw_http_exchange(server->port(), "GET /0/x HTTP/1.1\r\n\r\n"), write_response_head(1000, std::nullopt));
}

TEST_F(InstallServerTest, ParallelRangedFetchesOfALargeFile) {
  std::string big = pattern_bytes(5 * 1048576 + 17, 12);
  testing::write_file(dir / "big.nsp", big);
  files = {dir / "big.nsp"};
  auto big_server = start_install_server(files, job, {"127.0.0.1", 2s});
  ASSERT_TRUE(big_server);
  big_server->gate().allow("127.0.0.1");
  std::string base = "http://127.0.0.1:" + std::to_string(big_server->port()) + "/0/big.nsp";
  std::vector<std::future<testing::FetchReply>> fetches;
  for (std::uint64_t i = 0; i < 8; ++i) {
    std::uint64_t start = i * 655360 + i;
    fetches.push_back(std::async(std::launch::async, [base, start] {
      return http_fetch(base, testing::ranged(std::to_string(start) + "-" + std::to_string(start + 1048576 + 3)));
    }));
  }
  for (std::uint64_t i = 0; i < 8; ++i) {
    auto reply = fetches[i].get();
    EXPECT_EQ(reply.status, 206) << reply.error;
    EXPECT_EQ(reply.body, big.substr(i * 655360 + i, 1048576 + 4));
  }
  auto all = http_fetch(base);
  EXPECT_EQ(all.status, 200);
  EXPECT_TRUE(all.body == big);
}

// Threads that served a connection wait for the next one; one busy with a slow client must not keep
// the next client waiting.
TEST_F(InstallServerTest, AConnectionWaitingForItsRequestDoesNotHoldUpTheNext) {
  auto slow_server = start_install_server(files, job, {"127.0.0.1", 3s});
  ASSERT_TRUE(slow_server);
  slow_server->gate().allow("127.0.0.1");
  const std::string request = "GET /0/x HTTP/1.1\r\n\r\n";
  ASSERT_EQ(raw_http_exchange(slow_server->port(), request), whole());  // leaves one thread waiting

  // Takes the waiting thread and sends nothing: that thread now waits up to 3 s for a request.
  UniqueFd silent = testing::connect_loopback(slow_server->port());
  ASSERT_TRUE(silent);
  std::this_thread::sleep_for(100ms);

  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(raw_http_exchange(slow_server->port(), request), whole());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  }
}

// A console that stops reading in the middle of a body must not hold its connection for ever.
TEST_F(InstallServerTest, ClientThatStopsReadingIsDropped) {
  const fs::path big = dir / "big.nsp";
  testing::write_file(big, "");
  fs::resize_file(big, std::uint64_t{1} << 30);  // sparse: costs no disk
  auto big_server = start_install_server({big}, job, {"127.0.0.1", 2s, 300ms});
  ASSERT_TRUE(big_server);
  big_server->gate().allow("127.0.0.1");

  UniqueFd client = testing::connect_loopback(big_server->port());
  ASSERT_TRUE(client);
  const std::string request = "GET /0/big.nsp HTTP/1.1\r\n\r\n";
  ASSERT_EQ(::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::this_thread::sleep_for(1500ms);  // reads nothing for far longer than the server waits

  // What the server had queued still arrives, then the end: far short of the file, which a server still
  // waiting on us would go on sending.
  timeval wait{10, 0};
  ASSERT_EQ(::setsockopt(client.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
  std::vector<char> buffer(1 << 20);
  std::uint64_t received = 0;
  ssize_t n = 0;
  while ((n = ::recv(client.get(), buffer.data(), buffer.size(), 0)) > 0) {
    received += static_cast<std::uint64_t>(n);
    ASSERT_LT(received, std::uint64_t{256} << 20) << "the server went on sending";
  }
  EXPECT_EQ(n, 0) << "no end of stream";
  const std::uint64_t head = write_response_head(std::uint64_t{1} << 30, std::nullopt).size();
  EXPECT_EQ(big_server->bytes_sent(), received - head);
}

TEST_F(InstallServerTest, StoppedServerRefusesConnections) {
  std::uint16_t port = server->port();
  stop_install_server(*server);
  EXPECT_EQ(raw_http_exchange(port, "GET /0/x HTTP/1.1\r\n\r\n"), std::nullopt);
  EXPECT_EQ(http_fetch(url("/0/x")).status, 0);
}

}  // namespace
}  // namespace quorvex
