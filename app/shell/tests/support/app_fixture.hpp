#pragma once

// Shared by the app test binaries: a window stand-in that records events, and an application
// set up over temporary data, home and download folders.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quorvex/app/app_state.hpp"
#include "quorvex/app/mcp_server_starter.hpp"
#include "quorvex/app/shell_api.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex::app::testing {

inline Host make_host(std::string id, std::string addr) {
  Host host;
  host.id = std::move(id);
  host.name = host.id;
  host.addr = std::move(addr);
  return host;
}

struct RecordedEvent {
  std::string name;
  std::string payload;
};

class RecordingShell : public ShellHandle {
 public:
  void emit_event(std::string_view name, std::string payload_json) override {
    {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), std::move(payload_json)});
    }
    changed_.notify_all();
  }

  [[nodiscard]] std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  [[nodiscard]] std::vector<RecordedEvent> events_named(std::string_view name) const {
    std::vector<RecordedEvent> out;
    for (auto& e : events())
      if (e.name == name) out.push_back(e);
    return out;
  }

  // Waits until `count` events of that name have arrived; false after the time-out.
  bool wait_for(std::string_view name, std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      std::size_t n = 0;
      for (auto& e : events_)
        if (e.name == name) ++n;
      return n >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

// Replaces the MCP server starter for its lifetime; by default with one that starts nothing.
class ScopedMcpStarter {
 public:
  explicit ScopedMcpStarter(McpServerStarter starter = [](Config, std::uint16_t, std::shared_ptr<McpServerRun>) {
    return Status{};
  })
      : previous_(replace_mcp_server_starter(std::move(starter))) {}
  ~ScopedMcpStarter() { replace_mcp_server_starter(std::move(previous_)); }
  ScopedMcpStarter(const ScopedMcpStarter&) = delete;
  ScopedMcpStarter& operator=(const ScopedMcpStarter&) = delete;

 private:
  McpServerStarter previous_;
};

// HOME, XDG_DATA_HOME and the download folder inside one temporary folder, and the application set up there.
// No MCP server is started unless a test installs a starter of its own.
class AppFixture : public ::testing::Test {
 protected:
  AppFixture()
      : home_env_("HOME", (tmp_ / "home").string()),
        data_env_("XDG_DATA_HOME", (tmp_ / "data").string()),
        profile_env_("USERPROFILE", std::nullopt) {}

  void SetUp() override { start(); }

  void start() {
    shell_ = std::make_shared<RecordingShell>();
    state_ = setup_app(shell_);
  }

  [[nodiscard]] std::filesystem::path data_dir() const { return tmp_ / "data" / "quorvex-switch"; }
  [[nodiscard]] std::filesystem::path home_dir() const { return tmp_ / "home"; }
  [[nodiscard]] std::filesystem::path downloads_dir() const { return home_dir() / "Downloads" / "quorvex-switch"; }

  // Runs a known command and gives its answer; fails the test for an unknown name.
  CommandResult call(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    DispatchOutcome outcome = dispatch_command(*state_, name, args);
    EXPECT_TRUE(outcome.known) << name;
    return outcome.result;
  }

  // The answer parsed, for commands that succeed.
  nlohmann::json call_ok(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    CommandResult r = call(name, args);
    EXPECT_TRUE(r.has_value()) << name << ": " << (r ? "" : r.error());
    return r ? nlohmann::json::parse(*r) : nlohmann::json();
  }

  quorvex::testing::TempDir tmp_;
  quorvex::testing::ScopedEnv home_env_;
  quorvex::testing::ScopedEnv data_env_;
  quorvex::testing::ScopedEnv profile_env_;
  ScopedMcpStarter no_server_;
  std::shared_ptr<RecordingShell> shell_;
  std::shared_ptr<AppState> state_;
};

}  // namespace quorvex::app::testing
