#include "quorvex/downloads/download_single_connection.hpp"

#include <gtest/gtest.h>

#include "quorvex/downloads/download_to_folder.hpp"
#include "quorvex_testing/progress_recorder.hpp"
#include "quorvex_testing/scripted_http_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgressRecorder;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;
using Report = ProgressRecorder::Report;

TEST(LeafFileName, KeepsTheLastComponentWithoutLeadingDots) {
  struct Case {
    std::string_view name;
    std::string_view leaf;
  };
  for (Case c : {Case{"../../x.nsp", "x.nsp"}, Case{"a\\b.nsp", "b.nsp"}, Case{".hidden", "hidden"}, Case{"", "download"},
                 Case{".", "download"}, Case{"...", "download"}, Case{"dir/", "download"}, Case{"Game [01].nsp", "Game [01].nsp"},
                 Case{"..a.b.", "a.b."}, Case{"x/..\\..\\y", "y"}}) {
    EXPECT_EQ(leaf_file_name(c.name), c.leaf) << c.name;
  }
}

// Downloads with no aria2c to be found: the single connection of download_to_folder.
class SingleConnection : public ::testing::Test {
 protected:
  SingleConnection() : path_("PATH", (tmp_ / "no-programs").string()) {}

  Result<fs::path> download(const std::string& path, std::string_view name = "file.nsp") {
    return download_to_folder(server_.url(path), tmp_ / "dl", name, Config{}, ctx_);
  }
  [[nodiscard]] std::string message() const {
    std::lock_guard lock(ctx_.slot()->mutex);
    return ctx_.slot()->job.message;
  }
  [[nodiscard]] bool part_left() const { return fs::exists(tmp_ / "dl" / "file.nsp.part"); }

  testing::TempDir tmp_;
  testing::ScopedEnv path_;
  ScriptedHttpServer server_;
  JobContext ctx_ = JobContext::standalone(11, "download", "file.nsp");
};

ScriptedReply trickled(std::string body, std::size_t piece, std::chrono::milliseconds pause) {
  ScriptedReply reply = ScriptedReply::bytes(std::move(body));
  reply.piece_size = piece;
  reply.piece_pause = pause;
  return reply;
}

TEST_F(SingleConnection, WritesTheWholeBodyAndReportsBytesOfTheLength) {
  const std::string body = testing::pattern_bytes(600000);
  server_.route("GET", "/f", trickled(body, 100000, 90ms));
  ProgressRecorder progress(ctx_);

  auto saved = download("/f", "../games/file.nsp");
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(*saved, tmp_ / "dl" / "file.nsp");
  EXPECT_EQ(testing::read_file(*saved), body);
  EXPECT_FALSE(part_left());
  EXPECT_EQ(message(), "downloading (single connection; install aria2c for speed)");
  ASSERT_GE(progress.reports().size(), 2u);
  EXPECT_EQ(progress.reports().back(), (Report{600000, 600000}));
  for (auto r : progress.reports()) EXPECT_EQ(r.total, 600000u);
  // No request header of the system's own.
  auto request = server_.requests().at(0);
  EXPECT_EQ(request.header("Range"), nullptr);
}

TEST_F(SingleConnection, AReplyWithoutLengthReportsATotalOfZero) {
  ScriptedReply reply = trickled(std::string(300000, 'n'), 50000, 60ms);
  reply.send_length = false;
  server_.route("GET", "/f", reply);
  ProgressRecorder progress(ctx_);

  auto saved = download("/f");
  ASSERT_TRUE(saved) << saved.error().text();
  EXPECT_EQ(fs::file_size(*saved), 300000u);
  ASSERT_GE(progress.reports().size(), 2u);
  for (auto r : progress.reports()) EXPECT_EQ(r.total, 0u);
  EXPECT_EQ(progress.reports().back(), (Report{300000, 0}));
}

TEST_F(SingleConnection, AnErrorStatusCreatesNoFile) {
  server_.route("GET", "/missing", ScriptedReply::text("nope", 404));
  auto saved = download("/missing");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), CoreError::http("download failed: " + server_.url("/missing") + ": status code 404"));
  EXPECT_FALSE(fs::exists(tmp_ / "dl" / "file.nsp"));
  EXPECT_FALSE(part_left());
}

// A body that stops early or a cancel must never leave a truncated file under the real name,
// nor disturb a whole file already there.
TEST_F(SingleConnection, ACutBodyOrACancelLeavesNoPartAndKeepsAnEarlierFile) {
  ScriptedReply cut = ScriptedReply::bytes(std::string(500000, 'c'));
  cut.cut_after = 200000;
  server_.route("GET", "/cut", cut);
  server_.route("GET", "/slow", trickled(std::string(2000000, 's'), 100000, 100ms));
  testing::write_file(tmp_ / "dl" / "file.nsp", "earlier whole file");

  auto short_body = download("/cut");
  ASSERT_FALSE(short_body);
  EXPECT_EQ(short_body.error().kind(), ErrorKind::Io);

  ProgressRecorder progress(ctx_, [this](const Report&) { ctx_.request_cancel(); });
  auto cancelled = download("/slow");
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), CoreError::cancelled(11));
  ASSERT_EQ(progress.reports().size(), 1u);
  EXPECT_LT(progress.reports()[0].done, 2000000u);

  EXPECT_FALSE(part_left());
  EXPECT_EQ(testing::read_file(tmp_ / "dl" / "file.nsp"), "earlier whole file");
}

TEST_F(SingleConnection, ACancelBeforeTheBodyStopsAtOnce) {
  server_.route("GET", "/f", ScriptedReply::bytes("body"));
  ctx_.request_cancel();
  auto saved = download_single_connection(server_.url("/f"), tmp_ / "x", ctx_);
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().is_cancelled());
  EXPECT_FALSE(fs::exists(tmp_ / "x"));
  EXPECT_FALSE(fs::exists(tmp_ / "x.part"));
}

TEST_F(SingleConnection, AFolderThatCannotBeMadeIsAnIoError) {
  testing::write_file(tmp_ / "file", "");
  auto saved = download_to_folder(server_.url("/f"), tmp_ / "file" / "sub", "a", Config{}, ctx_);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), ErrorKind::Io);
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace quorvex
