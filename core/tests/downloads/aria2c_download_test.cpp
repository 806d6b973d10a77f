#include <sys/stat.h>

#include <gtest/gtest.h>

#include "quorvex/downloads/download_to_folder.hpp"
#include "quorvex_testing/nginx_server.hpp"
#include "quorvex_testing/progress_recorder.hpp"
#include "quorvex_testing/scripted_http_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::ProgressRecorder;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;
using Report = ProgressRecorder::Report;

constexpr std::string_view aria2c_message = "downloading (aria2c, 16 connections)";

// A script standing in for aria2c where the real one cannot show a case.
void write_program(const fs::path& path, const std::string& script) {
  testing::write_file(path, "#!/bin/sh\n" + script);
  ::chmod(path.c_str(), 0755);
}

// The real aria2c from PATH, downloading into a temporary folder.
class Aria2cDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/aria2c")) GTEST_FAIL() << "aria2c (Debian package aria2) is not installed";
    config_.aria2_path = "/usr/bin/aria2c";
    fs::create_directories(tmp_ / "served");
  }

  Result<fs::path> download(const std::string& url, std::string_view name = "game.nsp") {
    return download_to_folder(url, tmp_ / "dl", name, config_, ctx_);
  }
  [[nodiscard]] std::string message() const {
    std::lock_guard lock(ctx_.slot()->mutex);
    return ctx_.slot()->job.message;
  }

  testing::TempDir tmp_;
  Config config_;
  JobContext ctx_ = JobContext::standalone(21, "download", "game.nsp");
};

TEST_F(Aria2cDownload, ReportsPercentagesThenTheFileSize) {
  const std::string body = testing::pattern_bytes(4 << 20, 3);
  testing::write_file(tmp_ / "served" / "game.nsp", body);
  // Slow enough (4 connections of 256 KiB/s) for aria2c to print a summary or two.
  testing::NginxServer nginx(tmp_ / "served", {.limit_rate = 256 * 1024});
  ProgressRecorder progress(ctx_);

  auto saved = download(nginx.url("/game.nsp"));
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(*saved, tmp_ / "dl" / "game.nsp");
  EXPECT_TRUE(testing::read_file(*saved) == body);
  EXPECT_EQ(message(), aria2c_message);
  ASSERT_GE(progress.reports().size(), 2u);
  for (std::size_t i = 0; i + 1 < progress.reports().size(); ++i) {
    EXPECT_EQ(progress.reports()[i].total, 100u);
    EXPECT_LE(progress.reports()[i].done, 100u);
  }
  EXPECT_EQ(progress.reports().back(), (Report{4 << 20, 4 << 20}));
}

TEST_F(Aria2cDownload, AFastDownloadStillEndsWithTheSize) {
  testing::write_file(tmp_ / "served" / "small.nro", "NRO0 tool");
  testing::NginxServer nginx(tmp_ / "served");
  ProgressRecorder progress(ctx_);
  auto saved = download(nginx.url("/small.nro"), "small.nro");
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(progress.reports().back(), (Report{9, 9}));
}

TEST_F(Aria2cDownload, ACancelKillsAria2cAndRemovesTheFile) {
  testing::write_file(tmp_ / "served" / "game.nsp", testing::pattern_bytes(8 << 20, 4));
  testing::NginxServer nginx(tmp_ / "served", {.limit_rate = 64 * 1024});
  ProgressRecorder progress(ctx_, [this](const Report&) { ctx_.request_cancel(); });

  auto saved = download(nginx.url("/game.nsp"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), CoreError::cancelled(21));
  EXPECT_FALSE(fs::exists(tmp_ / "dl" / "game.nsp"));
  EXPECT_FALSE(fs::exists(tmp_ / "dl" / "game.nsp.aria2"));
}

// A server whose port or address holds "416" would read as a range refusal in any error.
std::unique_ptr<ScriptedHttpServer> server_without_416() {
  for (;;) {
    auto server = std::make_unique<ScriptedHttpServer>();
    if (std::to_string(server->port()).find("416") == std::string::npos) return server;
  }
}

TEST_F(Aria2cDownload, ARangeRefusalHandsOverToOneConnection) {
  auto server = server_without_416();
  const std::string body = testing::pattern_bytes(3 << 20, 5);
  server->route("GET", "/game.nsp", [&body](const testing::RecordedRequest& request) {
    const std::string* agent = request.header("User-Agent");
    if (agent && agent->starts_with("aria2")) return ScriptedReply::text("", 416);
    return ScriptedReply::bytes(body);
  });
  testing::write_file(tmp_ / "dl" / "game.nsp", "stale partial");
  ProgressRecorder progress(ctx_);

  auto saved = download(server->url("/game.nsp"));
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_TRUE(testing::read_file(*saved) == body);
  EXPECT_EQ(message(), aria2c_message);
  EXPECT_EQ(progress.reports().back(), (Report{3 << 20, 3 << 20}));
  auto requests = server->requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.back().header("User-Agent"), nullptr);
  EXPECT_FALSE(fs::exists(tmp_ / "dl" / "game.nsp.part"));
}

TEST_F(Aria2cDownload, AnyOtherBadEndReportsAria2csErrorLines) {
  auto server = server_without_416();
  server->route("GET", "/gone.nsp", ScriptedReply::text("", 404));
  auto saved = download(server->url("/gone.nsp"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), ErrorKind::Message);
  const std::string text = saved.error().text();
  EXPECT_TRUE(text.starts_with("aria2c exited badly: ")) << text;
  EXPECT_NE(text.find("Resource not found"), std::string::npos) << text;
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  // No single connection followed.
  for (const auto& r : server->requests()) EXPECT_NE(r.header("User-Agent"), nullptr);
}

TEST_F(Aria2cDownload, AnErrorLineQuotingAPercentInTheUriIsNoProgress) {
  // aria2c's error lines quote the URI, here with "(2023" before a "%20".
  auto server = server_without_416();
  ProgressRecorder progress(ctx_);
  auto saved = download(server->url("/Some%20Game(2023%20Edition).nsp"));
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().text().find("(2023%20Edition)"), std::string::npos) << saved.error().text();
  EXPECT_EQ(progress.reports(), std::vector<Report>{});
}

TEST_F(Aria2cDownload, StandardErrorIsDrainedAndItsLastLinesReported) {
  // Far more than a pipe holds before the failure: undrained, the program would never end.
  write_program(tmp_ / "bin" / "chatty",
                "head -c 3000000 /dev/zero | tr '\\0' 'x' >&2\n"
                "printf '\\na\\nb\\nc\\nd\\ne\\n' >&2\n"
                "echo '[#1 1MiB/2MiB(50%)]'\n"
                "exit 7\n");
  config_.aria2_path = (tmp_ / "bin" / "chatty").string();
  ProgressRecorder progress(ctx_);
  auto saved = download("http://127.0.0.1:9/x");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), CoreError::message("aria2c exited badly: e; d; c; b"));
  EXPECT_EQ(progress.reports(), (std::vector<Report>{{50, 100}}));
}

TEST_F(Aria2cDownload, ArgumentsEndTheOptionsBeforeTheUrl) {
  write_program(tmp_ / "bin" / "args", "for a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\nexit 0\n");
  config_.aria2_path = (tmp_ / "bin" / "args").string();
  ASSERT_TRUE(download("-x", "../a b.nsp"));
  EXPECT_EQ(testing::read_file(tmp_ / "bin" / "args.args"),
            "-x\n16\n-s\n16\n-k\n1M\n--file-allocation=none\n--console-log-level=warn\n--summary-interval=2\n"
            "--continue=true\n--auto-file-renaming=false\n--allow-overwrite=true\n-d\n" +
                (tmp_ / "dl").string() + "\n-o\na b.nsp\n--\n-x\n");

  // The real aria2c takes such a URL as a URL.
  config_.aria2_path = "/usr/bin/aria2c";
  auto real = download("-x");
  ASSERT_FALSE(real);
  EXPECT_NE(real.error().text().find("-x"), std::string::npos) << real.error().text();
}

TEST_F(Aria2cDownload, AProgramThatCannotStartIsReported) {
  testing::write_file(tmp_ / "bin" / "not-executable", "");
  config_.aria2_path = (tmp_ / "bin" / "not-executable").string();
  auto saved = download("http://127.0.0.1:9/x");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), CoreError::message("aria2c failed to start: Permission denied (os error 13)"));
}

}  // namespace
}  // namespace quorvex
