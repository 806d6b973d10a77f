#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/debrid/debrid_services.hpp"
#include "quorvex_testing/nginx_server.hpp"
#include "quorvex_testing/scripted_http_server.hpp"

namespace quorvex::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using quorvex::testing::NginxServer;
using quorvex::testing::ScopedServiceBase;
using quorvex::testing::ScriptedHttpServer;
using quorvex::testing::ScriptedReply;
using testing::AppFixture;

const std::string rd_key = "rd-secret-key";
const std::string tb_key = "tb-secret-key";

// A store download as the page starts it: the game index and both debrid services scripted on
// loopback, the file itself from nginx, fetched by the real aria2c into the download folder.
class StoreDownload : public AppFixture {
 protected:
  StoreDownload()
      : rd_base_(real_debrid_base(), services_.url("/rest/1.1")), tb_base_(torbox_base(), services_.url("/v1/api")) {
    real_debrid_wait().override_for_tests(DebridWait{5ms, 2s});
    torbox_wait().override_for_tests(DebridWait{5ms, 2s});
    fs::create_directories(served_.path() / "files");
    quorvex::testing::write_file(served_.path() / "files" / "Zelda.nsp", body_);
  }
  ~StoreDownload() override {
    real_debrid_wait().override_for_tests(std::nullopt);
    torbox_wait().override_for_tests(std::nullopt);
  }
  void SetUp() override {
    AppFixture::SetUp();
    Config config = current_config(*state_);
    config.gamesearch_base = services_.url("/index/");
    config.rd_api_key = rd_key;
    config.tb_api_key = tb_key;
    config.aria2_path = "/usr/bin/aria2c";
    ASSERT_TRUE(commit_config(*state_, config).has_value());
  }

  void index_game(const std::string& links) {
    services_.route("GET", "/index/games/zelda-botw",
                    ScriptedReply::json(R"({"game":{"gameSlug":"zelda-botw","title":"Zelda: BotW"},"links":)" + links + "}"));
  }

  // Starts the download and gives the job's "job://job" once it has ended.
  json download(const std::string& slug) {
    json id = call_ok("store_download", json{{"slug", slug}});
    EXPECT_TRUE(id.is_number_unsigned()) << id.dump();
    EXPECT_TRUE(shell_->wait_for("job://job", ++ended_, 30s));
    json job = json::parse(shell_->events_named("job://job").back().payload);
    EXPECT_EQ(job["id"], id);
    EXPECT_EQ(job["kind"], "download");
    EXPECT_EQ(job["label"], slug);
    EXPECT_EQ(job["message"].get<std::string>().find("secret"), std::string::npos);
    return job;
  }

  ScriptedHttpServer services_;
  ScopedServiceBase rd_base_;
  ScopedServiceBase tb_base_;
  quorvex::testing::TempDir served_;
  NginxServer nginx_{served_.path()};
  const std::string body_ = quorvex::testing::pattern_bytes(3 << 20, 7);
  std::size_t ended_ = 0;
};

TEST_F(StoreDownload, HosterLinkThroughRealDebridIntoTheDownloadFolder) {
  index_game(R"([{"host":"hoster","url":"https://hoster.example/f/1","linkType":"ddl","supportedBy":["realdebrid"]},
                 {"host":"code","url":"https://code.example/x","linkType":"source","supportedBy":["realdebrid","torbox"]}])");
  services_.route("POST", "/rest/1.1/unrestrict/link",
                  ScriptedReply::json(R"({"download":")" + nginx_.url("/files/Zelda.nsp") + R"("})"));

  json job = download("zelda-botw");
  EXPECT_EQ(job["state"], "done") << job.dump();
  EXPECT_EQ(job["message"], "downloading (aria2c, 16 connections)");
  EXPECT_EQ(job["done_bytes"], body_.size());
  EXPECT_TRUE(quorvex::testing::read_file(downloads_dir() / "Zelda.nsp") == body_);
  auto unrestrict = services_.requests().back();
  EXPECT_EQ(unrestrict.body, "link=https%3A%2F%2Fhoster.example%2Ff%2F1");
  EXPECT_EQ(*unrestrict.header("Authorization"), "Bearer " + rd_key);
}

TEST_F(StoreDownload, MagnetThroughTorBoxNamedAfterTheGameWhenTheAddressHasNoFileName) {
  index_game(R"([{"host":"swarm","url":"magnet:?xt=urn:btih:ABC","linkType":"magnet","supportedBy":["torbox"]}])");
  services_.route("POST", "/v1/api/torrents/createtorrent", ScriptedReply::json(R"({"success":true,"data":{"torrent_id":5}})"));
  services_.route("GET", "/v1/api/torrents/mylist",
                  ScriptedReply::json(R"({"success":true,"data":[{"id":5,"download_state":"cached","download_url":")" +
                                      nginx_.url("/files/Zelda.nsp") + R"(?token=t"}]})"));
  json job = download("zelda-botw");
  EXPECT_EQ(job["state"], "done") << job.dump();
  EXPECT_TRUE(quorvex::testing::read_file(downloads_dir() / "Zelda.nsp") == body_);

  // The same game from an address whose last segment is no file name: the title with ".zip".
  fs::create_directories(served_.path() / "dl");
  quorvex::testing::write_file(served_.path() / "dl" / "a.b", "zip bytes");
  services_.route("GET", "/v1/api/torrents/mylist",
                  ScriptedReply::json(R"({"success":true,"data":[{"id":5,"download_url":")" + nginx_.url("/dl/a.b") +
                                      R"("}]})"));
  job = download("zelda-botw");
  EXPECT_EQ(job["state"], "done") << job.dump();
  EXPECT_EQ(quorvex::testing::read_file(downloads_dir() / "Zelda_ BotW.zip"), "zip bytes");
}

TEST_F(StoreDownload, FailuresEndTheJobWithTheirText) {
  index_game(R"([{"host":"code","url":"https://code.example/x","linkType":"source","supportedBy":[]}])");
  json job = download("zelda-botw");
  EXPECT_EQ(job["state"], "failed");
  EXPECT_EQ(job["message"],
            "not found: no download links for Zelda: BotW (set the game-search backend in Settings and refresh)");

  job = download("unknown-game");
  EXPECT_EQ(job["state"], "failed");
  EXPECT_EQ(job["message"], services_.url("/index/games/unknown-game") + ": status code 404");

  index_game(R"([{"host":"swarm","url":"magnet:?xt=urn:btih:ABC","linkType":"magnet","supportedBy":["realdebrid"]}])");
  services_.route("POST", "/rest/1.1/torrents/addMagnet", ScriptedReply::json(R"({"error":"bad_token"})", 401));
  job = download("zelda-botw");
  EXPECT_EQ(job["state"], "failed");
  EXPECT_EQ(job["message"], services_.url("/rest/1.1/torrents/addMagnet") + ": status code 401");

  // A list nested 100,000 deep (200 KB) is a bad reply like any other, and the program lives on.
  index_game(R"([{"host":"swarm","url":"magnet:?xt=urn:btih:ABC","linkType":"magnet","supportedBy":["torbox"]}])");
  services_.route("POST", "/v1/api/torrents/createtorrent", ScriptedReply::json(R"({"success":true,"data":{"torrent_id":5}})"));
  services_.route("GET", "/v1/api/torrents/mylist",
                  ScriptedReply::json(R"({"success":true,"data":)" + std::string(100000, '[') + std::string(100000, ']') + "}"));
  job = download("zelda-botw");
  EXPECT_EQ(job["state"], "failed");
  EXPECT_EQ(job["message"], "io: Failed to read JSON: recursion limit exceeded at line 1 column 151");

  EXPECT_FALSE(call("store_download", json::object()));
}

}  // namespace
}  // namespace quorvex::app
