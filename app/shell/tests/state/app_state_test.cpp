/*
 * Checks how the app state starts and how it follows settings changes. With no config file the
 * defaults apply, and jobs.json is loaded so new ids continue past the largest. Several tests swap
 * in the real MCP starter with ScopedMcpStarter and probe its /health endpoint on loopback; the
 * rest only read the handle mcp_handle records. Settings commits are checked to save to disk
 * before the in-memory copy changes, and to leave memory as it was when the save fails.
 */
#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/mcp/mcp_listener.hpp"
#include "quorvex_testing/closed_port.hpp"
#include "quorvex_testing/http_fetch.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using quorvex::testing::read_file;
using quorvex::testing::write_file;
using testing::AppFixture;

class AppStateTest : public AppFixture {
 protected:
  // Left empty so each test can write config.json or jobs.json into data_dir() before it calls
  // start().
  void SetUp() override {}  // each test starts the application itself
};

TEST_F(AppStateTest, WithoutConfigFileTheDefaultsApplyAndTheServerIsRecorded) {
  start();
  EXPECT_EQ(current_config(*state_), config_defaults());
  auto mcp = mcp_handle(*state_);
  ASSERT_TRUE(mcp.has_value());
  // 3939 is the port used when no config file sets one.
  EXPECT_EQ(mcp->port, 3939);
  EXPECT_FALSE(mcp->run->stop_requested());
  EXPECT_TRUE(state_->jobs.list_jobs().empty());
}

TEST_F(AppStateTest, ServerOffInConfigFileRecordsNoServer) {
  write_file(data_dir() / "config.json", R"({"mcp_enabled": false, "syscon_addr": "10.0.0.9"})");
  start();
  EXPECT_FALSE(mcp_handle(*state_).has_value());
  // The other keys in the same file are still applied.
  EXPECT_EQ(current_config(*state_).syscon_addr, "10.0.0.9");
}

// A switch the user wrote but mistyped must not open the server they meant to keep closed.
TEST_F(AppStateTest, AnUnreadableServerSwitchLeavesTheServerOff) {
  testing::ScopedMcpStarter real{McpServerStarter{}};
  const std::uint16_t port = quorvex::testing::closed_port();
  write_file(data_dir() / "config.json",
             fmt::format(R"({{"mcp_enabled": "false", "mcp_port": {}, "syscon_addr": "10.0.0.9"}})", port));
  start();
  EXPECT_FALSE(mcp_handle(*state_).has_value());
  EXPECT_EQ(*call("mcp_info"), fmt::format("[false,{}]", port));
  EXPECT_EQ(current_config(*state_).syscon_addr, "10.0.0.9");
}

TEST_F(AppStateTest, JobsFileIsLoadedAndNewIdsFollowTheLargest) {
  write_file(data_dir() / "jobs.json", R"([
    {"id": 12, "kind": "install", "label": "a.nsp", "state": "done", "done_bytes": 5, "total_bytes": 5,
     "message": "", "started_at": 100, "finished_at": 101},
    {"id": 4, "kind": "split", "label": "b.xci", "state": "failed", "done_bytes": 0, "total_bytes": 0,
     "message": "io: boom", "started_at": 90, "finished_at": 91}])");
  start();
  EXPECT_EQ(state_->jobs.list_jobs().size(), 2u);
  std::uint64_t id = submit_app_job(*state_, "split", "c", [](const JobContext&) -> Status { return {}; });
  // The loaded ids are 12 and 4. A new job gets 13, one past the largest, not one past the last
  // entry in the file.
  EXPECT_EQ(id, 13u);
  // Waits for the submitted job's end event so it does not outlive the test.
  ASSERT_TRUE(shell_->wait_for("job://job", 1));
}

TEST_F(AppStateTest, RestartStopsTheOldServerAndRecordsTheNewPort) {
  start();
  auto first = mcp_handle(*state_);
  ASSERT_TRUE(first);
  Config config = current_config(*state_);
  config.mcp_port = 4000;
  // Asks the old run to stop and records a new run on port 4000. With mcp_enabled false, the next
  // restart stops that run and records none.
  restart_mcp_server(*state_, config);
  EXPECT_TRUE(first->run->stop_requested());
  auto second = mcp_handle(*state_);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->port, 4000);
  EXPECT_FALSE(second->run->stop_requested());
  EXPECT_NE(first->run, second->run);

  config.mcp_enabled = false;
  restart_mcp_server(*state_, config);
  EXPECT_TRUE(second->run->stop_requested());
  EXPECT_FALSE(mcp_handle(*state_).has_value());
}

// Whether a server answers its health check on the port, waiting up to two seconds for it to come or go.
bool serves_within(std::uint16_t port, bool expected) {
  std::string url = fmt::format("http://127.0.0.1:{}/health", port);
  // Polls 40 times, 50 ms apart, and returns as soon as whether /health answers 200 matches
  // expected.
  for (int i = 0; i < 40; ++i) {
    if ((quorvex::testing::http_fetch(url).status == 200) == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST_F(AppStateTest, SettingsChangesMoveTheRealServerAndTurningItOffStopsIt) {
  testing::ScopedMcpStarter real{McpServerStarter{}};
  std::uint16_t first = quorvex::testing::closed_port();
  std::uint16_t second = quorvex::testing::closed_port();
  // Off at the start, so nothing takes the default port.
  write_file(data_dir() / "config.json", R"({"mcp_enabled": false})");
  start();
  EXPECT_EQ(*call("mcp_info"), "[false,3939]");

  // Switching on and setting the port in one patch starts the real server there.
  call_ok("config_set", {{"patch", {{"mcp_enabled", true}, {"mcp_port", first}}}});
  EXPECT_TRUE(serves_within(first, true));
  EXPECT_EQ(*call("mcp_info"), fmt::format("[true,{}]", first));

  call_ok("config_set", {{"patch", {{"mcp_port", second}}}});
  EXPECT_TRUE(serves_within(second, true));
  // Moving the port also stops the server on the first one.
  EXPECT_TRUE(serves_within(first, false));
  EXPECT_EQ(*call("mcp_info"), fmt::format("[true,{}]", second));

  call_ok("config_set", {{"patch", {{"mcp_enabled", false}}}});
  EXPECT_TRUE(serves_within(second, false));
  EXPECT_EQ(*call("mcp_info"), fmt::format("[false,{}]", second));
}

// Off and at once on again, two commands back to back: the new server binds the port the old one had.
TEST_F(AppStateTest, OffAndAtOnceOnLeavesAServerThatAnswers) {
  testing::ScopedMcpStarter real{McpServerStarter{}};
  const std::uint16_t port = quorvex::testing::closed_port();
  write_file(data_dir() / "config.json", fmt::format(R"({{"mcp_port": {}}})", port));
  start();
  ASSERT_TRUE(serves_within(port, true));
  // Three rounds of off then on, each of which must end with a server answering on the same port.
  for (int round = 0; round < 3; ++round) {
    call_ok("config_set", {{"patch", {{"mcp_enabled", false}}}});
    call_ok("config_set", {{"patch", {{"mcp_enabled", true}}}});
    EXPECT_EQ(*call("mcp_info"), fmt::format("[true,{}]", port)) << round;
    EXPECT_EQ(quorvex::testing::http_fetch(fmt::format("http://127.0.0.1:{}/health", port)).status, 200) << round;
  }
}

// Another program holds the port: the window must not show a server that is not there, while the saved
// switch stays on for the next start.
TEST_F(AppStateTest, APortHeldByAnotherListenerIsShownAsNotServing) {
  testing::ScopedMcpStarter real{McpServerStarter{}};
  // Port 0 binds any free port. holder keeps it for the whole test, so the app's own bind there
  // fails.
  auto holder = bind_mcp_listener(0);
  ASSERT_TRUE(holder);
  const std::uint16_t taken = bound_port(holder->get());
  const std::string bind_error = fmt::format("MCP bind 127.0.0.1:{}: Address already in use (os error 98)", taken);
  // A failed bind shows as not serving in mcp_info and the snapshot, while the saved config keeps
  // mcp_enabled true. The ninth doctor entry carries the bind error, both in the snapshot and from
  // doctor_run.
  auto expect_not_serving = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(*call("mcp_info"), fmt::format("[false,{}]", taken));
    json snap = call_ok("snapshot");
    EXPECT_EQ(snap["mcp_enabled"], false);
    EXPECT_EQ(snap["mcp_port"], taken);
    EXPECT_EQ(snap["config"]["mcp_enabled"], true);
    const json failed = {{"name", "MCP server"},
                         {"ok", false},
                         {"detail", fmt::format("not running on port {}: {}", taken, bind_error)}};
    EXPECT_EQ(snap["doctor"][8], failed);
    EXPECT_EQ(call_ok("doctor_run")[8], failed);
  };

  // At start-up.
  write_file(data_dir() / "config.json", fmt::format(R"({{"mcp_port": {}}})", taken));
  ::testing::internal::CaptureStderr();
  start();
  // The bind failure is also written once to stderr.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MCP server: " + bind_error + "\n");
  expect_not_serving("start-up");

  // Ticked on the Settings page and saved.
  call_ok("config_set", {{"patch", {{"mcp_enabled", false}}}});
  ::testing::internal::CaptureStderr();
  json saved = call_ok("config_set", {{"patch", {{"mcp_enabled", true}}}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MCP server: " + bind_error + "\n");
  EXPECT_EQ(saved["mcp_enabled"], true);
  expect_not_serving("saved");
}

TEST_F(AppStateTest, CommitSavesBeforeMemoryChanges) {
  start();
  Config config = current_config(*state_);
  config.syscon_addr = "192.168.1.50";
  // Returns the committed settings, and the same values come back from memory and from load_config
  // reading the saved file.
  auto committed = commit_config(*state_, config);
  ASSERT_TRUE(committed.has_value()) << committed.error().text();
  EXPECT_EQ(*committed, config);
  EXPECT_EQ(current_config(*state_), config);
  EXPECT_EQ(load_config(), config);
}

TEST_F(AppStateTest, FailedCommitLeavesTheSettingsOfBefore) {
  start();
  Config before = current_config(*state_);
  // The data folder would have to be made inside a regular file.
  write_file(tmp_ / "blocker", "x");
  quorvex::testing::ScopedEnv data("XDG_DATA_HOME", (tmp_ / "blocker").string());
  Config changed = before;
  changed.syscon_addr = "10.1.1.1";
  // The save fails with an "io: " error and the in-memory settings stay as they were.
  auto committed = commit_config(*state_, changed);
  ASSERT_FALSE(committed.has_value());
  EXPECT_TRUE(committed.error().text().starts_with("io: ")) << committed.error().text();
  EXPECT_EQ(current_config(*state_), before);
}

TEST_F(AppStateTest, CurrentConfigIsACopy) {
  start();
  Config copy = current_config(*state_);
  // Changing the returned Config must leave the state's hosts list empty.
  copy.hosts.push_back(testing::make_host("h", "1.2.3.4"));
  EXPECT_TRUE(current_config(*state_).hosts.empty());
}

}  // namespace
}  // namespace quorvex::app
