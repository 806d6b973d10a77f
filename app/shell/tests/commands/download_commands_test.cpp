#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/catalog/homebrew_catalog.hpp"
#include "quorvex_testing/closed_port.hpp"
#include "quorvex_testing/scripted_http_server.hpp"

namespace quorvex::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvex::testing::ScriptedHttpServer;
using quorvex::testing::ScriptedReply;
using testing::AppFixture;

class DownloadCommands : public AppFixture {
 protected:
  DownloadCommands()
      : github_(github_api_base(), "http://127.0.0.1:" + std::to_string(quorvex::testing::closed_port())) {}

  void use_aria2c(std::string path) {
    Config config = current_config(*state_);
    config.aria2_path = std::move(path);
    ASSERT_TRUE(commit_config(*state_, config).has_value());
  }

  // The finished record of a job, once its "job://job" has arrived.
  json ended(std::uint64_t id, std::size_t ends) {
    EXPECT_TRUE(shell_->wait_for("job://job", ends));
    for (const auto& e : shell_->events_named("job://job")) {
      json job = json::parse(e.payload);
      if (job["id"] == id) return job;
    }
    ADD_FAILURE() << "job " << id << " did not end";
    return {};
  }

  quorvex::testing::ScopedServiceBase github_;
  ScriptedHttpServer server_;
};

TEST_F(DownloadCommands, DownloadUrlAnswersAnIdAndTheJobFetchesThroughAria2c) {
  use_aria2c("/usr/bin/aria2c");
  server_.route("GET", "/a.nsp", ScriptedReply::bytes("package bytes"));
  json first = call_ok("download_url", json{{"url", server_.url("/a.nsp")}, {"name", "../a.nsp"}});
  json second = call_ok("download_url", json{{"url", server_.url("/a.nsp")}, {"name", ""}});
  ASSERT_TRUE(first.is_number_unsigned());
  EXPECT_EQ(second.get<std::uint64_t>(), first.get<std::uint64_t>() + 1);

  json a = ended(first, 2);
  json b = ended(second, 2);
  EXPECT_EQ(a["kind"], "download");
  EXPECT_EQ(a["label"], "../a.nsp");
  EXPECT_EQ(b["label"], "");
  for (const json& job : {a, b}) {
    EXPECT_EQ(job["state"], "done") << job.dump();
    EXPECT_EQ(job["message"], "downloading (aria2c, 16 connections)");
  }
  EXPECT_EQ(quorvex::testing::read_file(downloads_dir() / "a.nsp"), "package bytes");
  EXPECT_EQ(quorvex::testing::read_file(downloads_dir() / "download"), "package bytes");
}

TEST_F(DownloadCommands, DownloadUrlFailuresShowInTheJob) {
  quorvex::testing::ScopedEnv path("PATH", (tmp_ / "no-programs").string());
  use_aria2c("");
  server_.route("GET", "/gone", ScriptedReply::text("", 404));
  json id = call_ok("download_url", json{{"url", server_.url("/gone")}, {"name", "x.nsp"}});
  json job = ended(id, 1);
  EXPECT_EQ(job["state"], "failed");
  EXPECT_EQ(job["message"], "http: download failed: " + server_.url("/gone") + ": status code 404");

  CommandResult missing = call("download_url", json{{"url", "http://127.0.0.1:9/"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "invalid args `name` for command `download_url`: command download_url missing required key name");
}

TEST_F(DownloadCommands, AJobKeepsTheSettingsItStartedWith) {
  quorvex::testing::ScopedEnv path("PATH", (tmp_ / "no-programs").string());
  use_aria2c("");
  ScriptedReply slow = ScriptedReply::bytes(std::string(40000, 's'));
  slow.piece_size = 10000;
  slow.piece_pause = std::chrono::milliseconds(100);
  server_.route("GET", "/slow.nsp", slow);
  json id = call_ok("download_url", json{{"url", server_.url("/slow.nsp")}, {"name", "slow.nsp"}});
  Config moved = current_config(*state_);
  moved.download_dir = (tmp_ / "elsewhere").string();
  ASSERT_TRUE(commit_config(*state_, moved).has_value());

  EXPECT_EQ(ended(id, 1)["state"], "done");
  EXPECT_EQ(fs::file_size(downloads_dir() / "slow.nsp"), 40000u);
  EXPECT_FALSE(fs::exists(tmp_ / "elsewhere"));
}

TEST_F(DownloadCommands, HomebrewInstallOfAnUnknownIdStillGivesAJobThatFails) {
  json id = call_ok("homebrew_install", json{{"id", "DBI"}});
  json job = ended(id, 1);
  EXPECT_EQ(job["kind"], "homebrew");
  EXPECT_EQ(job["label"], "homebrew DBI");
  EXPECT_EQ(job["state"], "failed");
  EXPECT_EQ(job["message"], "not found: unknown homebrew 'DBI'");
}

TEST_F(DownloadCommands, HomebrewCatalogAnswersEveryEntryWithTenKeys) {
  json catalog = call_ok("homebrew_catalog", json{{"refresh", false}});
  ASSERT_EQ(catalog.size(), 8u);
  EXPECT_EQ(catalog[0].dump(),
            R"({"asset":"appstore.nro","category":"store","description":"Browse and install homebrew from the console itself.",)"
            R"("id":"hb-appstore","latest_tag":null,"name":"Homebrew App Store","nro_url":null,"published_at":null,)"
            R"("repo":"fortheusers/hb-appstore","size_bytes":0})");
  CommandResult raw = call("homebrew_catalog", json{{"refresh", true}});
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw->starts_with(R"([{"id":"hb-appstore","name":"Homebrew App Store",)")) << raw->substr(0, 60);
  EXPECT_TRUE(fs::exists(data_dir() / "cache" / "homebrew.json"));

  CommandResult missing = call("homebrew_catalog", json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "invalid args `refresh` for command `homebrew_catalog`: command homebrew_catalog missing required key refresh");
}

}  // namespace
}  // namespace quorvex::app
