#include <set>

#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/app/command_table.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using testing::AppFixture;

TEST(CommandTable, HoldsTheFortyFourNamesOnce) {
  const auto& names = command_names();
  std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), 44u);
  for (const char* name : {"snapshot", "probe", "doctor_run", "discover", "host_add", "host_remove", "host_set_active",
                           "config_get", "config_set", "mcp_info", "open_data_dir", "storages", "list_storage",
                           "storage_mkdir", "storage_delete", "tinfoil_attached", "library", "install_path",
                           "download_push", "upload_local", "download_remote", "download_url", "store_download",
                           "homebrew_install", "convert_split", "convert_merge", "jobs", "job_cancel", "jobs_clear",
                           "pad_set", "pad_release", "downloads_list", "download_open", "download_delete", "fm_local",
                           "fm_mkdir", "fm_delete", "convert_inspect", "local_root", "reveal", "homebrew_catalog",
                           "store_search", "ia_search", "ia_files"})
    EXPECT_TRUE(unique.contains(name)) << name;
}

// The window runs console and network waits off the command thread, so quick commands never wait.
TEST(CommandTable, SlowCommandsRunApartFromTheQuickOnes) {
  for (const char* name : {"snapshot", "probe", "doctor_run", "storages", "list_storage", "storage_mkdir",
                           "storage_delete", "library"})
    EXPECT_EQ(command_threading(name), CommandThreading::console_queue) << name;
  for (const char* name : {"discover", "homebrew_catalog", "store_search", "ia_search", "ia_files"})
    EXPECT_EQ(command_threading(name), CommandThreading::own_thread) << name;
  for (const char* name : {"pad_set", "config_get", "jobs", "install_path", "job_cancel", "no such command"})
    EXPECT_EQ(command_threading(name), CommandThreading::in_turn) << name;
}

class Dispatch : public AppFixture {};

TEST_F(Dispatch, NamesMatchExactlyAndWhole) {
  for (const char* name : {"Jobs", "JOBS", "jobs ", " jobs", "job", "jobs\n", "", "nope"}) {
    DispatchOutcome outcome = dispatch_command(*state_, name, json::object());
    EXPECT_FALSE(outcome.known) << '"' << name << '"';
    ASSERT_FALSE(outcome.result.has_value());
    EXPECT_EQ(outcome.result.error(), fmt::format("Command {} not found", name));
  }
  EXPECT_TRUE(dispatch_command(*state_, "jobs", json::object()).known);
}

TEST_F(Dispatch, CommandsNotBuiltYetAnswerAsUnknownNames) {
  for (std::string_view name : command_names()) {
    if (command_available(name)) continue;
    DispatchOutcome outcome = dispatch_command(*state_, name, json::object());
    EXPECT_FALSE(outcome.known) << name;
    EXPECT_EQ(outcome.result.error(), fmt::format("Command {} not found", name));
  }
}

TEST_F(Dispatch, ArgumentRefusalsReachTheCaller) {
  struct Case {
    const char* name;
    json args;
    const char* expected;
  };
  const Case cases[] = {
      {"reveal", {{"path", 5}},
       "invalid args `path` for command `reveal`: invalid type: integer `5`, expected a string"},
      {"reveal", json::object(), "invalid args `path` for command `reveal`: command reveal missing required key path"},
      {"job_cancel", {{"id", -1}}, "invalid args `id` for command `job_cancel`: invalid value: integer `-1`, expected u64"},
      {"job_cancel", {{"id", "3"}},
       "invalid args `id` for command `job_cancel`: invalid type: string \"3\", expected u64"},
      {"host_remove", json::binary({1, 2}),
       "invalid args `id` for command `host_remove`: command host_remove expected a value for key id but the IPC call "
       "used a bytes payload"},
  };
  for (const Case& c : cases) {
    DispatchOutcome outcome = dispatch_command(*state_, c.name, c.args);
    EXPECT_TRUE(outcome.known);
    ASSERT_FALSE(outcome.result.has_value()) << c.name;
    EXPECT_EQ(outcome.result.error(), c.expected);
  }
}

TEST_F(Dispatch, CommandsWithoutKeysAcceptAnyArguments) {
  // No key is read, so raw bytes, null and extra members all pass.
  for (const json& args : {json::binary({9}), json(nullptr), json{{"extra", 1}}}) {
    DispatchOutcome outcome = dispatch_command(*state_, "jobs", args);
    EXPECT_TRUE(outcome.known);
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_EQ(*outcome.result, "[]");
  }
}

TEST_F(Dispatch, ARefusedCallLeavesNothingBehind) {
  EXPECT_FALSE(call("host_set_active", json{{"id", 1}}).has_value());
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "config.json"));
  EXPECT_EQ(current_config(*state_), config_defaults());
  EXPECT_TRUE(call("host_set_active", json{{"id", "a"}}).has_value());
}

}  // namespace
}  // namespace quorvex::app
