#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/app/command_table.hpp"
#include "quorvex/archive/internet_archive.hpp"
#include "quorvex_testing/closed_port.hpp"
#include "quorvex_testing/scripted_http_server.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using quorvex::testing::ScopedServiceBase;
using quorvex::testing::ScriptedHttpServer;
using quorvex::testing::ScriptedReply;
using testing::AppFixture;

// The game index and the Internet Archive answered by one loopback server.
class SearchCommands : public AppFixture {
 protected:
  SearchCommands() : archive_(internet_archive_base(), server_.base()) {}
  void SetUp() override {
    AppFixture::SetUp();
    Config config = current_config(*state_);
    config.gamesearch_base = server_.base() + "/";
    ASSERT_TRUE(commit_config(*state_, config).has_value());
  }

  ScriptedHttpServer server_;
  ScopedServiceBase archive_;
};

TEST(SearchCommandThreading, WebServiceWaitsNeverHoldUpOtherCommands) {
  for (const char* name : {"store_search", "ia_search", "ia_files"})
    EXPECT_EQ(command_threading(name), CommandThreading::own_thread) << name;
}

TEST_F(SearchCommands, StoreSearchWritesHitsInThePagesForm) {
  server_.route("GET", "/games",
                ScriptedReply::json(R"({"games":[{"slug":"mario-kart","size":5,"links":[{"host":"h","url":"u"}]},
                                                 {"gameSlug":"zelda","title":"Zelda","rawgRating":4.5}]})"));
  auto answer = call("store_search", json{{"query", "m k"}, {"limit", 0}});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer,
            R"([{"id":"mario-kart","gameSlug":"mario-kart","title":"mario kart","platform":"","source":"","host":"",)"
            R"("url":"","linkType":"","supportedBy":[],"rawgCover":null,"cover":null,"rawgRating":null,)"
            R"("rawgReleased":null,"linkCount":0,"size":5,"links":[{"id":"","host":"h","url":"u","linkType":"",)"
            R"("supportedBy":[]}]},{"id":"zelda","gameSlug":"zelda","title":"Zelda","platform":"","source":"",)"
            R"("host":"","url":"","linkType":"","supportedBy":[],"rawgCover":null,"cover":null,"rawgRating":4.5,)"
            R"("rawgReleased":null,"linkCount":0,"size":null}])");
  EXPECT_EQ(server_.requests().back().target, "/games?platform=switch&limit=20&q=m%20k");

  EXPECT_EQ(call_ok("store_search", json{{"query", ""}, {"limit", 5}}).size(), 2u);
  EXPECT_EQ(server_.requests().back().target, "/games?platform=switch&limit=5");

  server_.route("GET", "/games", ScriptedReply::json("{}", 500));
  auto failed = call("store_search", json{{"query", ""}, {"limit", 5}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), server_.url("/games?platform=switch&limit=5") + ": status code 500");

  auto refused = call("store_search", json{{"query", "x"}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("invalid args `limit` for command `store_search`")) << refused.error();
}

TEST_F(SearchCommands, StoreSearchWithNothingListening) {
  Config config = current_config(*state_);
  config.gamesearch_base = "http://127.0.0.1:" + std::to_string(quorvex::testing::closed_port());
  ASSERT_TRUE(commit_config(*state_, config).has_value());
  auto failed = call("store_search", json{{"query", ""}, {"limit", 1}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with(config.gamesearch_base + "/games?platform=switch&limit=1: ")) << failed.error();
}

TEST_F(SearchCommands, ArchiveSearchAndFiles) {
  server_.route("GET", "/advancedsearch.php",
                ScriptedReply::json(R"({"response":{"docs":[{"identifier":"a","title":"A","files_count":2,"item_size":"7"}]}})"));
  EXPECT_EQ(call("ia_search", json{{"query", "x"}, {"rows", 0}}).value_or(""),
            R"([{"id":"a","title":"A","files_count":2,"size_bytes":7}])");
  EXPECT_NE(server_.requests().back().query.find("&rows=15&"), std::string::npos);
  ASSERT_TRUE(call("ia_search", json{{"query", "x"}, {"rows", 500}}));
  EXPECT_NE(server_.requests().back().query.find("&rows=100&"), std::string::npos);
  EXPECT_FALSE(call("ia_search", json{{"query", "x"}}));

  server_.route("GET", "/metadata/*",
                ScriptedReply::json(R"({"server":"s.example","dir":"/d","files":[{"name":"b.xci","size":"3"},
                                        {"name":"c.txt"},{"name":"a.nsp","size":9}]})"));
  EXPECT_EQ(call("ia_files", json{{"id", "item 1"}}).value_or(""),
            R"([{"name":"b.xci","size_bytes":3,"url":"https://s.example//d/b.xci"},)"
            R"({"name":"a.nsp","size_bytes":9,"url":"https://s.example//d/a.nsp"}])");
  EXPECT_EQ(server_.requests().back().target, "/metadata/item%201");

  server_.route("GET", "/metadata/*", ScriptedReply::text("<html>"));
  auto failed = call("ia_files", json{{"id", "x"}});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("io: Failed to read JSON: ")) << failed.error();
}

}  // namespace
}  // namespace quorvex::app
