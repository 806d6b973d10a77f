#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/config/folders.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using testing::AppFixture;
using testing::make_host;

class HostCommands : public AppFixture {
 protected:
  void use_hosts(std::vector<Host> hosts, std::optional<std::string> active) {
    Config config = current_config(*state_);
    config.hosts = std::move(hosts);
    config.active_host = std::move(active);
    ASSERT_TRUE(commit_config(*state_, config).has_value());
  }
  std::vector<std::string> host_ids() {
    std::vector<std::string> ids;
    for (auto& h : current_config(*state_).hosts) ids.push_back(h.id);
    return ids;
  }
};

TEST_F(HostCommands, RemoveFollowsTheActiveHostRules) {
  struct Case {
    const char* what;
    std::vector<std::string> hosts;
    std::optional<std::string> active;
    std::string remove;
    std::vector<std::string> hosts_after;
    std::optional<std::string> active_after;
  };
  const Case cases[] = {
      {"active removed, next takes over", {"A", "B"}, "A", "A", {"B"}, "B"},
      {"other removed, active stays", {"A", "B"}, "A", "B", {"A"}, "A"},
      {"last host removed", {"A"}, "A", "A", {}, std::nullopt},
      {"unknown id equal to active resets it", {"A", "B"}, "Z", "Z", {"A", "B"}, "A"},
      {"unknown id, nothing changes", {"A", "B"}, "B", "Z", {"A", "B"}, "B"},
      {"every host of that id goes", {"A", "B", "A"}, std::nullopt, "A", {"B"}, std::nullopt},
      {"ids compare byte for byte", {"A", "a"}, "a", "A", {"a"}, "a"},
  };
  for (const Case& c : cases) {
    std::vector<Host> hosts;
    for (auto& id : c.hosts) hosts.push_back(make_host(id, "10.0.0." + std::to_string(hosts.size() + 1)));
    use_hosts(hosts, c.active);
    json answer = call_ok("host_remove", json{{"id", c.remove}});
    EXPECT_EQ(host_ids(), c.hosts_after) << c.what;
    EXPECT_EQ(current_config(*state_).active_host, c.active_after) << c.what;
    // The answer is the whole committed record, which is also what config.json now holds.
    std::string expected;
    write_config_json(current_config(*state_), expected);
    EXPECT_EQ(answer, json::parse(expected)) << c.what;
    EXPECT_EQ(load_config(), current_config(*state_)) << c.what;
  }
}

TEST_F(HostCommands, SetActiveTakesAnyId) {
  use_hosts({make_host("A", "10.0.0.1")}, "A");
  json answer = call_ok("host_set_active", json{{"id", "nobody"}});
  EXPECT_EQ(answer["active_host"], "nobody");
  EXPECT_EQ(current_config(*state_).active_host, "nobody");
  EXPECT_EQ(load_config().active_host, "nobody");
}

TEST_F(HostCommands, AFailedSaveChangesNothing) {
  use_hosts({make_host("A", "10.0.0.1"), make_host("B", "10.0.0.2")}, "A");
  Config before = current_config(*state_);
  quorvex::testing::write_file(tmp_ / "blocker", "x");
  quorvex::testing::ScopedEnv data("XDG_DATA_HOME", (tmp_ / "blocker").string());
  for (const char* name : {"host_remove", "host_set_active"}) {
    CommandResult r = call(name, json{{"id", "A"}});
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_TRUE(r.error().starts_with("io: ")) << r.error();
    EXPECT_EQ(current_config(*state_), before) << name;
  }
}

}  // namespace
}  // namespace quorvex::app
