#include "quorvex/ftp/discovery.hpp"

#include <chrono>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ftp_test_support.hpp"
#include "quorvex_testing/ftp_test_server.hpp"
#include "quorvex_testing/scripted_ftp_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using testing::FtpTestServer;
using testing::ScriptedFtpServer;
using testing::ScriptedPeer;
using testing::TempDir;

Host found_host(const std::string& addr, std::uint16_t port) {
  Host h;
  h.id = addr + ":" + std::to_string(port);
  h.name = addr;
  h.addr = addr;
  h.ftp_port = port;
  h.ftp_user = "anonymous";
  h.ftp_pass = "";
  return h;
}

TEST(HostForAddress, TrimsAndFallsBackToTheAddress) {
  Host named = host_for_address("  Switch  ", " 192.168.1.23 ");
  EXPECT_EQ(named.id, "192.168.1.23:5000");
  EXPECT_EQ(named.name, "Switch");
  EXPECT_EQ(named.addr, "192.168.1.23");
  EXPECT_EQ(named.ftp_port, 5000);
  EXPECT_EQ(named.ftp_user, "anonymous");
  EXPECT_EQ(named.ftp_pass, "");
  EXPECT_EQ(host_for_address(" \t", "10.0.0.2").name, "10.0.0.2");
}

TEST(ScanSubnetFtp, EmptySubnetIsRefusedBeforeAnyContact) {
  for (const char* subnet : {"", "   ", "...", " ... "}) {
    auto hosts = scan_subnet_ftp(subnet, 5000, "anonymous", "");
    ASSERT_FALSE(hosts) << subnet;
    EXPECT_EQ(hosts.error().text(), "invalid data: subnet is empty") << subnet;
  }
}

// Loopback only: servers bound to single addresses of 127.0.0.0/8, all on one port. A /24 of its own keeps
// the servers of tests running beside it out of the scan.
TEST(ScanSubnetFtp, FindsTheServersThatTakeALoginInAddressOrder) {
  TempDir dir;
  FtpTestServer at_200(dir.path(), {.bind = "127.0.3.200"});
  const std::uint16_t port = at_200.port();
  FtpTestServer at_7(dir.path(), {.bind = "127.0.3.7", .port = port});
  // Accepts TCP, refuses both the anonymous and the "ftp" login.
  FtpTestServer refusing(dir.path(), {.bind = "127.0.3.9", .port = port, .anonymous = false});
  // Accepts TCP and never greets.
  ScriptedFtpServer silent([](ScriptedPeer& peer) { peer.drain(); }, "127.0.3.8", port);

  const auto start = std::chrono::steady_clock::now();
  auto hosts = scan_subnet_ftp(" 127.0.3. ", port, "anonymous", "", {.ftp = {.greeting = 2s}});
  ASSERT_TRUE(hosts) << hosts.error().text();
  EXPECT_EQ(*hosts, (std::vector<Host>{found_host("127.0.3.7", port), found_host("127.0.3.200", port)}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(silent.connections(), 2);  // the bare probe, then the FTP connect that gave up
  EXPECT_EQ(refusing.arguments_of("USER"), (std::vector<std::string>{"anonymous", "ftp"}));
}

TEST(ScanSubnetFtp, HostThatNeverGreetsCostsAboutTwoSeconds) {
  TempDir dir;
  FtpTestServer at_20(dir.path(), {.bind = "127.0.5.20"});
  const std::uint16_t port = at_20.port();
  // Accepts TCP and never greets (it would hang up by itself after 10 s).
  ScriptedFtpServer silent([](ScriptedPeer& peer) { peer.drain(); }, "127.0.5.8", port);

  const auto start = std::chrono::steady_clock::now();
  auto hosts = scan_subnet_ftp("127.0.5", port, "anonymous", "");  // the scan's own greeting wait
  ASSERT_TRUE(hosts) << hosts.error().text();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
  EXPECT_EQ(*hosts, (std::vector<Host>{found_host("127.0.5.20", port)}));
}

TEST(RunDiscover, AnswersTheHostsAsJson) {
  TempDir dir;
  FtpTestServer server(dir.path(), {.bind = "127.0.0.7"});
  auto reply = run_discover(nlohmann::json{{"subnet", "127.0.0"}, {"port", server.port()}});
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(*reply, fmt::format(R"([{{"id":"127.0.0.7:{0}","name":"127.0.0.7","addr":"127.0.0.7","ftp_port":{0},)"
                                R"("ftp_user":"anonymous","ftp_pass":""}}])",
                                server.port()));
}

TEST(RunDiscover, PortZeroScansTheConsoleDefault) {
  TempDir dir;
  std::optional<FtpTestServer> server;
  try {
    server.emplace(dir.path(), testing::FtpTestServerOptions{.bind = "127.0.4.7", .port = 5000});
  } catch (const std::exception&) {
    GTEST_SKIP() << "port 5000 of 127.0.4.7 is taken on this machine";
  }
  auto reply = run_discover("127.0.4", 0);
  ASSERT_TRUE(reply) << reply.error().text();
  EXPECT_EQ(nlohmann::json::parse(*reply), nlohmann::json::parse(R"([{"id":"127.0.4.7:5000","name":"127.0.4.7",
      "addr":"127.0.4.7","ftp_port":5000,"ftp_user":"anonymous","ftp_pass":""}])"));
}

TEST(RunDiscover, ArgumentAndScanErrors) {
  struct Case {
    nlohmann::json args;
    const char* text;
  };
  const Case cases[] = {
      {{{"port", 5000}}, "invalid args `subnet` for command `discover`: command discover missing required key subnet"},
      {{{"subnet", "127.0.0"}}, "invalid args `port` for command `discover`: command discover missing required key port"},
      {{{"subnet", 7}, {"port", 5000}}, "invalid args `subnet` for command `discover`: invalid type: integer `7`, expected a string"},
      {{{"subnet", "127.0.0"}, {"port", 65536}},
       "invalid args `port` for command `discover`: invalid value: integer `65536`, expected u16"},
      {{{"subnet", "127.0.0"}, {"port", -1}},
       "invalid args `port` for command `discover`: invalid value: integer `-1`, expected u16"},
      {{{"subnet", " .. "}, {"port", 0}}, "invalid data: subnet is empty"},
  };
  for (const auto& c : cases) {
    auto reply = run_discover(c.args);
    ASSERT_FALSE(reply) << c.args.dump();
    EXPECT_EQ(reply.error().text(), c.text);
  }
}

}  // namespace
}  // namespace quorvex
