#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex_testing/ftp_test_server.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using testing::AppFixture;

class SettingsCommands : public AppFixture {
 protected:
  json config_json(const Config& config) {
    std::string out;
    write_config_json(config, out);
    return json::parse(out);
  }
  std::shared_ptr<McpServerRun> server_run() {
    auto handle = mcp_handle(*state_);
    return handle ? handle->run : nullptr;
  }
};

TEST_F(SettingsCommands, ConfigGetAnswersTheSettingsInForce) {
  EXPECT_EQ(call_ok("config_get"), config_json(config_defaults()));
  (void)call_ok("config_set", {{"patch", {{"syscon_addr", "10.0.0.9"}}}});
  EXPECT_EQ(call_ok("config_get")["syscon_addr"], "10.0.0.9");
}

TEST_F(SettingsCommands, ConfigSetMergesSavesAndRestartsTheServerOnlyForItsSettings) {
  struct Case {
    const char* what;
    json patch;
    bool restarts;
    bool running_after;
    std::uint16_t port_after;
  } cases[] = {
      {"empty patch", json::object(), false, true, 3939},
      {"same port", {{"mcp_port", 3939}}, false, true, 3939},
      {"other settings", {{"split_bytes", 5}, {"active_host", nullptr}, {"no_such_key", 1}}, false, true, 3939},
      {"new port", {{"mcp_port", 4000}}, true, true, 4000},
      {"turned off", {{"mcp_enabled", false}}, true, false, 4000},
      {"back on", {{"mcp_enabled", true}}, true, true, 4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto old_run = server_run();
    json answer = call_ok("config_set", {{"patch", c.patch}});
    EXPECT_EQ(answer, config_json(current_config(*state_)));
    EXPECT_EQ(load_config(), current_config(*state_));
    EXPECT_FALSE(answer.contains("no_such_key"));
    if (old_run) {
      EXPECT_EQ(old_run->stop_requested(), c.restarts);
    }
    EXPECT_EQ(call_ok("mcp_info"), json::array({c.running_after, c.port_after}));
  }
  EXPECT_EQ(current_config(*state_).split_bytes, 5u);
  EXPECT_EQ(*call("mcp_info"), "[true,4000]");
}

TEST_F(SettingsCommands, ABadPatchOrAFailedSaveChangesNothing) {
  (void)call_ok("config_set", {{"patch", {{"syscon_addr", "keep"}}}});
  const Config before = current_config(*state_);
  const std::string file_before = quorvex::testing::read_file(data_dir() / "config.json");
  auto run = server_run();
  struct Case {
    json patch;
    std::string error;
  } cases[] = {
      {{{"syscon_port", "56789"}}, "json: invalid type: string \"56789\", expected u16"},
      {nullptr, "json: invalid type: null, expected struct Config"},
      {7, "json: invalid type: integer `7`, expected struct Config"},
      {{{"mcp_port", -1}}, "json: invalid value: integer `-1`, expected u16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patch.dump());
    CommandResult r = call("config_set", {{"patch", c.patch}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(current_config(*state_), before);
  EXPECT_EQ(quorvex::testing::read_file(data_dir() / "config.json"), file_before);

  quorvex::testing::write_file(tmp_ / "blocker", "x");
  quorvex::testing::ScopedEnv data("XDG_DATA_HOME", (tmp_ / "blocker").string());
  CommandResult r = call("config_set", {{"patch", {{"mcp_port", 4100}}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("io: ")) << r.error();
  EXPECT_EQ(current_config(*state_), before);
  EXPECT_FALSE(run->stop_requested());  // the server is not touched when nothing was saved
  EXPECT_EQ(*call("mcp_info"), "[true,3939]");
  r = call("host_add", {{"host", {{"id", "a"}, {"name", "a"}, {"addr", "10.0.0.1"}}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(current_config(*state_), before);
}

TEST_F(SettingsCommands, HostAddBuildsTheIdAndKeepsOneHostPerAddress) {
  json answer = call_ok("host_add", {{"host", {{"id", "ignored"}, {"name", " Switch "}, {"addr", " 10.0.0.5 "}}}});
  ASSERT_EQ(answer["hosts"].size(), 1u);
  EXPECT_EQ(answer["hosts"][0], json::parse(R"({"id":"10.0.0.5:5000","name":" Switch ","addr":" 10.0.0.5 ",)"
                                            R"("ftp_port":5000,"ftp_user":"anonymous","ftp_pass":""})"));
  EXPECT_EQ(answer["active_host"], "10.0.0.5:5000");  // none was active

  answer = call_ok("host_add", {{"host", json::array({"x", "other", "10.0.0.6", 21, "me", "pw"})}});
  EXPECT_EQ(answer["hosts"][1]["id"], "10.0.0.6:21");
  EXPECT_EQ(answer["active_host"], "10.0.0.5:5000");  // an active host stays

  // The same address and port again: the later host, at the end.
  answer = call_ok("host_add", {{"host", {{"id", "y"}, {"name", "again"}, {"addr", "10.0.0.5"}}}});
  ASSERT_EQ(answer["hosts"].size(), 2u);
  EXPECT_EQ(answer["hosts"][0]["id"], "10.0.0.6:21");
  EXPECT_EQ(answer["hosts"][1]["name"], "again");
  EXPECT_EQ(answer["active_host"], "10.0.0.5:5000");
  EXPECT_EQ(load_config(), current_config(*state_));

  EXPECT_EQ(call_ok("host_add", {{"host", {{"id", ""}, {"name", ""}, {"addr", ""}}}})["hosts"][2]["id"], ":5000");

  struct Case {
    json host;
    std::string cause;
  } refused[] = {
      {{{"name", "n"}, {"addr", "a"}}, "missing field `id`"},
      {{{"id", "i"}, {"name", "n"}, {"addr", "a"}, {"ftp_port", 70000}}, "invalid value: integer `70000`, expected u16"},
      {json::array({"a", "b"}), "invalid length 2, expected struct Host with 6 elements"},
  };
  for (const auto& c : refused) {
    CommandResult r = call("host_add", {{"host", c.host}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "invalid args `host` for command `host_add`: " + c.cause);
  }
  EXPECT_EQ(current_config(*state_).hosts.size(), 3u);
}

TEST_F(SettingsCommands, McpInfoWithoutAServer) {
  (void)call_ok("config_set", {{"patch", {{"mcp_enabled", false}, {"mcp_port", 4242}}}});
  EXPECT_EQ(*call("mcp_info"), "[false,4242]");
}

TEST_F(SettingsCommands, OpenDataDirMakesTheFolder) {
  // No desktop here: a PATH without xdg-open makes the opener fail after the folder exists.
  quorvex::testing::ScopedEnv path("PATH", (tmp_ / "empty-path").string());
  CommandResult r = call("open_data_dir");
  EXPECT_TRUE(std::filesystem::is_directory(data_dir()));
  if (!r.has_value()) {
    EXPECT_TRUE(r.error().starts_with("io: ")) << r.error();
  }
}

TEST_F(SettingsCommands, DiscoverFindsTheFtpServersOfTheSubnet) {
  quorvex::testing::TempDir served;
  quorvex::testing::FtpTestServer first(served.path(), {.bind = "127.0.5.20"});
  quorvex::testing::FtpTestServer second(served.path(), {.bind = "127.0.5.3", .port = first.port()});
  json hosts = call_ok("discover", {{"subnet", "127.0.5."}, {"port", first.port()}});
  ASSERT_EQ(hosts.size(), 2u);
  const std::string port = std::to_string(first.port());
  EXPECT_EQ(hosts[0], json::parse(R"({"id":"127.0.5.3:)" + port + R"(","name":"127.0.5.3","addr":"127.0.5.3","ftp_port":)" +
                                  port + R"(,"ftp_user":"anonymous","ftp_pass":""})"));
  EXPECT_EQ(hosts[1]["addr"], "127.0.5.20");
  // Found hosts are not saved.
  EXPECT_TRUE(current_config(*state_).hosts.empty());

  for (const char* subnet : {"", " ... "}) {
    CommandResult r = call("discover", {{"subnet", subnet}, {"port", 0}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "invalid data: subnet is empty");
  }
  CommandResult r = call("discover", {{"subnet", "127.0.5"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "invalid args `port` for command `discover`: command discover missing required key port");
}

}  // namespace
}  // namespace quorvex::app
