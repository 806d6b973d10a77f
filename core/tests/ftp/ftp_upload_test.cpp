#include "quorvex/ftp/ftp_upload.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "ftp_test_support.hpp"
#include "quorvex_testing/ftp_test_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::FtpTestServer;
using ftp_test::loopback_host;
using ftp_test::ProgressRecorder;
using testing::TempDir;
using Strings = std::vector<std::string>;

class FtpUploadTest : public ::testing::Test {
 protected:
  FtpUploadTest() : served_(dir_ / "served"), local_(dir_ / "local") {
    fs::create_directories(served_);
    fs::create_directories(local_);
    server_.emplace(served_);
  }

  Host host() const { return loopback_host(server_->port()); }
  // The verbs and arguments the server saw after logging in (from TYPE I on).
  Strings session() const {
    auto all = server_->commands();
    auto type = std::find(all.begin(), all.end(), "TYPE I");
    return Strings(type == all.end() ? all.begin() : type + 1, all.end());
  }

  TempDir dir_;
  fs::path served_;
  fs::path local_;
  std::optional<FtpTestServer> server_;
  JobContext job_ = JobContext::standalone(11);
};

TEST_F(FtpUploadTest, FileGoesIntoTheRemoteFolderUnderItsOwnName) {
  struct Case {
    const char* folder;
    const char* result;
  };
  const Case cases[] = {
      {"/switch/", "/switch/app.nro"},
      {"/switch", "/switch/app.nro"},
      {"", "/app.nro"},
  };
  testing::write_file(local_ / "app.nro", "NRO0 homebrew");
  for (const auto& c : cases) {
    fs::remove_all(served_ / "switch");
    auto dest = ftp_upload(host(), local_ / "app.nro", c.folder, 0, job_);
    ASSERT_TRUE(dest) << dest.error().text();
    EXPECT_EQ(*dest, c.result);
    EXPECT_EQ(testing::read_file(served_ / fs::path(c.result).relative_path()), "NRO0 homebrew");
    EXPECT_EQ(session().back(), "QUIT");
  }
}

TEST_F(FtpUploadTest, CancelledBeforeTheFirstChunkStillSendsQuit) {
  testing::write_file(local_ / "app.nro", testing::pattern_bytes(1000));
  job_.request_cancel();
  auto dest = ftp_upload(host(), local_ / "app.nro", "/switch", 0, job_);
  ASSERT_FALSE(dest);
  EXPECT_TRUE(dest.error().is_cancelled());
  EXPECT_EQ(dest.error().text(), "job 11 was cancelled");
  // The folder is made once for the upload and once more for the file's store.
  EXPECT_EQ(session(), (Strings{"MKD /switch", "MKD /switch", "PASV", "STOR /switch/app.nro", "QUIT"}));
  // The store was opened but no byte went out.
  EXPECT_EQ(fs::file_size(served_ / "switch/app.nro"), 0u);
}

TEST_F(FtpUploadTest, MissingLocalFileFailsAfterTheFolderAndStillSendsQuit) {
  auto dest = ftp_upload(host(), local_ / "gone.nro", "/switch/tools", 0, job_);
  ASSERT_FALSE(dest);
  EXPECT_EQ(dest.error().text(), "io: No such file or directory (os error 2)");
  EXPECT_EQ(session(), (Strings{"MKD /switch", "MKD /switch/tools", "QUIT"}));
}

TEST_F(FtpUploadTest, PathWithoutANameIsRefused) {
  auto dest = ftp_upload(host(), "", "/switch", 0, job_);
  ASSERT_FALSE(dest);
  EXPECT_EQ(dest.error().text(), "invalid data: file has no name");
  EXPECT_EQ(session(), (Strings{"QUIT"}));
}

TEST_F(FtpUploadTest, UnreachableHostFailsWithTheConnectError) {
  const auto port = ftp_test::closed_port();
  auto dest = ftp_upload(loopback_host(port), local_ / "app.nro", "/switch", 0, job_);
  ASSERT_FALSE(dest);
  EXPECT_EQ(dest.error().text(),
            fmt::format("ftp: connect 127.0.0.1:{}: Connection error: Connection refused (os error 111)", port));
}

}  // namespace
}  // namespace quorvex
