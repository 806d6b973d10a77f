#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using quorvex::testing::FakeMtpResponder;
using quorvex::testing::ScopedFakeMtp;
using testing::AppFixture;
using testing::make_host;

// A loopback port that refuses connections: bound, never listening.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~ClosedPort() { ::close(fd_); }
  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

class ConsoleCommands : public AppFixture {
 protected:
  json snapshot() {
    CommandResult r = call("snapshot");
    EXPECT_TRUE(r.has_value());
    return r ? json::parse(*r) : json();
  }
};

TEST_F(ConsoleCommands, SnapshotWithoutAConsoleStillAnswers) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  ClosedPort ftp;
  Config config = current_config(*state_);
  Host host = make_host("h1", "127.0.0.1");
  host.ftp_port = ftp.port();
  config.hosts = {host};
  config.active_host = "h1";
  ASSERT_TRUE(commit_config(*state_, config).has_value());
  std::uint64_t id = submit_app_job(*state_, "split", "s", [](const JobContext&) -> Status { return {}; });
  ASSERT_TRUE(shell_->wait_for("job://job", 1));

  CommandResult text = call("snapshot");
  ASSERT_TRUE(text.has_value());
  auto snap = nlohmann::ordered_json::parse(*text);
  EXPECT_EQ(keys_of(snap), (std::vector<std::string>{"hosts", "active", "config", "status", "doctor", "jobs",
                                                     "mcp_port", "mcp_enabled", "config_reset"}));
  EXPECT_EQ(snap["hosts"].size(), 1u);
  EXPECT_EQ(snap["active"], "h1");
  std::string config_text;
  write_config_json(config, config_text);
  EXPECT_EQ(snap["config"].dump(), nlohmann::ordered_json::parse(config_text).dump());
  EXPECT_EQ(snap["status"]["mtp_ok"], false);
  EXPECT_EQ(snap["status"]["ftp_ok"], false);
  ASSERT_EQ(snap["doctor"].size(), 9u);
  EXPECT_EQ(snap["doctor"][0]["detail"], "start DBI's MTP responder and connect USB");
  EXPECT_EQ(snap["doctor"][1]["detail"], "needs the MTP responder");
  EXPECT_EQ(snap["doctor"][3]["detail"], fmt::format("127.0.0.1:{} did not answer", ftp.port()));
  EXPECT_EQ(snap["doctor"][5]["detail"], downloads_dir().string());
  EXPECT_EQ(snap["doctor"][5]["ok"], true);
  EXPECT_EQ(snap["doctor"][8]["detail"], "http://127.0.0.1:3939/mcp");
  ASSERT_EQ(snap["jobs"].size(), 1u);
  EXPECT_EQ(snap["jobs"][0]["id"], id);
  EXPECT_EQ(snap["mcp_port"], 3939);
  EXPECT_EQ(snap["mcp_enabled"], true);
  EXPECT_EQ(snap["config_reset"], nullptr);
}

// What start-up could not read of config.json reaches the page with every snapshot.
TEST_F(ConsoleCommands, SnapshotTellsWhatStartUpCouldNotRead) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  const std::string typo =
      R"({"hosts":[{"id":"h1","name":"Living room","addr":"127.0.0.2"},{"id":"h2"}],)"
      R"("syscon_port":"56789","mcp_enabled":false})";
  quorvex::testing::write_file(data_dir() / "config.json", typo);
  start();
  json snap = snapshot();
  EXPECT_EQ(snap["mcp_enabled"], false);
  ASSERT_EQ(snap["hosts"].size(), 1u);
  EXPECT_EQ(snap["hosts"][0]["name"], "Living room");
  const json& reset = snap["config_reset"];
  EXPECT_EQ(reset["whole_file"], false);
  EXPECT_EQ(reset["reset"], json::parse(R"([{"key":"hosts[1]","error":"missing field `name`"},
      {"key":"syscon_port","error":"invalid type: string \"56789\", expected u16"}])"));
  const std::string copy = reset["copy"].get<std::string>();
  EXPECT_TRUE(copy.starts_with((data_dir() / "config.json.unreadable-").string())) << copy;
  EXPECT_EQ(quorvex::testing::read_file(copy), typo);

  // A failed save leaves it told; a save of the Settings page rewrites every key, so nothing is left to tell.
  EXPECT_FALSE(call("config_set", {{"patch", {{"syscon_port", "7000"}}}}));
  EXPECT_EQ(snapshot()["config_reset"], reset);
  ASSERT_TRUE(call("config_set", {{"patch", {{"syscon_port", 7000}}}}));
  EXPECT_EQ(snapshot()["config_reset"], nullptr);

  // Kept apart from the first copy, even within the same second.
  quorvex::testing::write_file(data_dir() / "config.json", "not json");
  start();
  snap = snapshot();
  EXPECT_EQ(snap["config_reset"]["whole_file"], true);
  EXPECT_EQ(snap["config_reset"]["error"],
            "syntax error while parsing value - invalid literal; last read: 'no' at line 1 column 2");
  EXPECT_EQ(snap["config_reset"]["reset"], json::array());
  ASSERT_TRUE(snap["config_reset"]["copy"].is_string());
  EXPECT_EQ(quorvex::testing::read_file(snap["config_reset"]["copy"].get<std::string>()), "not json");
  EXPECT_EQ(quorvex::testing::read_file(copy), typo);
  // Every default, but the server the file may have turned off stays off.
  EXPECT_EQ(snap["config"], json::parse([] {
              Config config = config_defaults();
              config.mcp_enabled = false;
              std::string text;
              write_config_json(config, text);
              return text;
            }()));
  EXPECT_EQ(snap["mcp_enabled"], false);
  EXPECT_FALSE(mcp_handle(*state_));
}

TEST_F(ConsoleCommands, SnapshotReportsTheConfiguredServerNotTheRunningOne) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  Config config = current_config(*state_);
  config.mcp_port = 4100;
  config.mcp_enabled = false;
  ASSERT_TRUE(commit_config(*state_, config).has_value());
  json snap = snapshot();
  EXPECT_EQ(snap["mcp_port"], 4100);
  EXPECT_EQ(snap["mcp_enabled"], false);
  EXPECT_EQ(snap["active"], nullptr);
  EXPECT_EQ(snap["doctor"][8]["detail"], "off (Settings)");
}

TEST_F(ConsoleCommands, ProbeSnapshotAndDoctorSeeTheResponder) {
  FakeMtpResponder console;
  console.set_serial("XAW1");
  console.add_storage("SD Card");
  console.add_storage("SD Card install");
  ScopedFakeMtp bus(console);

  json status = call_ok("probe");
  EXPECT_EQ(status["mtp_ok"], true);
  EXPECT_EQ(status["mtp_serial"], "XAW1");
  EXPECT_EQ(status["storages"].size(), 2u);
  EXPECT_EQ(status["syscon_ok"], false);

  json snap = snapshot();
  EXPECT_EQ(snap["status"], status);
  EXPECT_EQ(snap["doctor"][0]["ok"], true);
  EXPECT_TRUE(snap["doctor"][0]["detail"].get<std::string>().ends_with("(2 storages) - serial XAW1"));
  EXPECT_EQ(snap["doctor"][1]["ok"], true);

  json checks = call_ok("doctor_run");
  ASSERT_EQ(checks.size(), 9u);
  EXPECT_EQ(checks, snap["doctor"]);
  EXPECT_EQ(keys_of(nlohmann::ordered_json::parse(call("doctor_run").value())[0]),
            (std::vector<std::string>{"name", "ok", "detail"}));
  EXPECT_EQ(console.open_sessions(), 0);
}

}  // namespace
}  // namespace quorvex::app
