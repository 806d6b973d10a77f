#include "quorvex/ftp/ftp_upload.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "ftp_test_support.hpp"
#include "quorvex_testing/closed_port.hpp"
#include "quorvex_testing/ftp_test_server.hpp"
#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using ftp_test::loopback_host;
using ftp_test::ProgressRecorder;
using Strings = std::vector<std::string>;

class FtpUploadTest : public ftp_test::ServedFolderTest {
 protected:
  Host host() const { return loopback_host(server_->port()); }
  // The verbs and arguments the server saw after logging in (from TYPE I on).
  Strings session() const {
    auto all = server_->commands();
    auto type = std::find(all.begin(), all.end(), "TYPE I");
    return Strings(type == all.end() ? all.begin() : type + 1, all.end());
  }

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

TEST_F(FtpUploadTest, FifoIsRefusedBeforeAnyStoreAndStillSendsQuit) {
  testing::make_special_file(testing::SpecialFile::Fifo, local_ / "p.nsp");
  for (std::uint64_t split : {0u, 100u}) {
    auto dest = ftp_upload(host(), local_ / "p.nsp", "/switch", split, job_);
    ASSERT_FALSE(dest);
    EXPECT_EQ(dest.error().text(), "invalid data: " + (local_ / "p.nsp").string() + " is not a regular file");
  }
  EXPECT_TRUE(server_->arguments_of("STOR").empty());
  EXPECT_EQ(session().back(), "QUIT");
}

TEST_F(FtpUploadTest, PathWithoutANameIsRefused) {
  auto dest = ftp_upload(host(), "", "/switch", 0, job_);
  ASSERT_FALSE(dest);
  EXPECT_EQ(dest.error().text(), "invalid data: file has no name");
  EXPECT_EQ(session(), (Strings{"QUIT"}));
}

TEST_F(FtpUploadTest, UnreachableHostFailsWithTheConnectError) {
  const auto port = testing::closed_port();
  auto dest = ftp_upload(loopback_host(port), local_ / "app.nro", "/switch", 0, job_);
  ASSERT_FALSE(dest);
  EXPECT_EQ(dest.error().text(),
            fmt::format("ftp: connect 127.0.0.1:{}: Connection error: Connection refused (os error 111)", port));
}

TEST_F(FtpUploadTest, LongFileGoesAsFat32PartsAndTheLocalPartsAreRemoved) {
  const std::string bytes = testing::pattern_bytes(250, 3);
  testing::write_file(local_ / "x.nsp", bytes);
  auto dest = ftp_upload(host(), local_ / "x.nsp", "/switch/", 100, job_);
  ASSERT_TRUE(dest) << dest.error().text();
  EXPECT_EQ(*dest, "/switch/x.nsp");
  EXPECT_EQ(job_.slot()->job.message, "splitting x.nsp for FAT32");
  EXPECT_EQ(testing::read_file(served_ / "switch/x.nsp.00"), bytes.substr(0, 100));
  EXPECT_EQ(testing::read_file(served_ / "switch/x.nsp.01"), bytes.substr(100, 100));
  EXPECT_EQ(testing::read_file(served_ / "switch/x.nsp.02"), bytes.substr(200));
  EXPECT_FALSE(fs::exists(served_ / "switch/x.nsp"));
  // Only the package itself is left locally.
  EXPECT_EQ(std::distance(fs::directory_iterator(local_), fs::directory_iterator()), 1);
  EXPECT_EQ(testing::read_file(local_ / "x.nsp"), bytes);
  EXPECT_EQ(session().back(), "QUIT");
}

TEST_F(FtpUploadTest, FileOfTheSplitSizeOrWithoutSplittingGoesWhole) {
  testing::write_file(local_ / "x.nsp", testing::pattern_bytes(100));
  for (std::uint64_t split : {100u, 0u}) {
    auto dest = ftp_upload(host(), local_ / "x.nsp", "/switch", split, job_);
    ASSERT_TRUE(dest) << dest.error().text();
    EXPECT_EQ(fs::file_size(served_ / "switch/x.nsp"), 100u);
    EXPECT_FALSE(fs::exists(served_ / "switch/x.nsp.00"));
    EXPECT_EQ(job_.slot()->job.message, "");
  }
}

TEST_F(FtpUploadTest, FailedPartRemovesEveryLocalPartAndStillSendsQuit) {
  testing::write_file(local_ / "x.nsp", testing::pattern_bytes(250));
  fs::create_directories(served_ / "switch/x.nsp.01");  // the second part cannot be stored
  auto dest = ftp_upload(host(), local_ / "x.nsp", "/switch", 100, job_);
  ASSERT_FALSE(dest);
  EXPECT_TRUE(dest.error().text().starts_with("ftp: STOR /switch/x.nsp.01: Invalid response: [550] "))
      << dest.error().text();
  EXPECT_EQ(fs::file_size(served_ / "switch/x.nsp.00"), 100u);
  EXPECT_FALSE(fs::exists(served_ / "switch/x.nsp.02"));
  EXPECT_EQ(std::distance(fs::directory_iterator(local_), fs::directory_iterator()), 1);
  EXPECT_EQ(session().back(), "QUIT");
}

TEST_F(FtpUploadTest, LocalPartNamesAlreadyTakenRefuseTheSplitAndStayAsTheyWere) {
  const std::string bytes = testing::pattern_bytes(250, 3);
  testing::write_file(local_ / "x.nsp", bytes);
  testing::write_file(local_ / "x.nsp.01", "the user's own file");
  const auto before = testing::folder_snapshot(local_);
  auto dest = ftp_upload(host(), local_ / "x.nsp", "/switch", 100, job_);
  ASSERT_FALSE(dest);
  EXPECT_EQ(dest.error().text(), "invalid data: " + (local_ / "x.nsp.01").string() +
                                     " already exists; remove or merge the existing parts first");
  EXPECT_EQ(testing::folder_snapshot(local_), before);
  EXPECT_TRUE(server_->arguments_of("STOR").empty());
  EXPECT_EQ(session().back(), "QUIT");
}

TEST_F(FtpUploadTest, FolderIsRecreatedUnderTheRemoteFolder) {
  const std::string a = testing::pattern_bytes(300'000, 1), b = testing::pattern_bytes(1000, 2);
  testing::write_file(local_ / "games/a.nro", a);
  testing::write_file(local_ / "games/sub/b.nro", b);
  testing::write_file(local_ / "games/.hidden", "not sent");
  ProgressRecorder progress;
  auto dest = ftp_upload(host(), local_ / "games/", "/switch/", 0, job_);
  ASSERT_TRUE(dest) << dest.error().text();
  EXPECT_EQ(*dest, "/switch/games");
  EXPECT_EQ(testing::read_file(served_ / "switch/games/a.nro"), a);
  EXPECT_EQ(testing::read_file(served_ / "switch/games/sub/b.nro"), b);
  EXPECT_FALSE(fs::exists(served_ / "switch/games/.hidden"));

  // The folder entry sub is made level by level from the root; a file's store makes its folders too.
  const Strings s = session();
  const Strings sub_entry = {"MKD /switch", "MKD /switch/games", "MKD /switch/games/sub"};
  EXPECT_NE(std::search(s.begin(), s.end(), sub_entry.begin(), sub_entry.end()), s.end());
  Strings stores;
  for (const auto& line : s)
    if (line.starts_with("STOR ")) stores.push_back(line.substr(5));
  ASSERT_EQ(stores.size(), 2u);
  EXPECT_EQ(std::set<std::string>(stores.begin(), stores.end()),
            (std::set<std::string>{"/switch/games/a.nro", "/switch/games/sub/b.nro"}));
  EXPECT_EQ(s.back(), "QUIT");

  // After each file the running sum of the files sent, as both done and total (the files go in folder order).
  const std::uint64_t first = stores[0].ends_with("a.nro") ? a.size() : b.size();
  const std::uint64_t second = a.size() + b.size() - first;
  using R = ProgressRecorder::Report;
  const auto reports = progress.reports();
  EXPECT_NE(std::find(reports.begin(), reports.end(), R{11, first, first}), reports.end());
  ASSERT_GE(reports.size(), 2u);
  // The second file's own last report, then the folder's total.
  EXPECT_EQ(reports[reports.size() - 2], (R{11, second, second}));
  EXPECT_EQ(reports.back(), (R{11, first + second, first + second}));
}

TEST_F(FtpUploadTest, EmptyFolderMakesNothing) {
  fs::create_directories(local_ / "empty");
  auto dest = ftp_upload(host(), local_ / "empty", "/switch", 0, job_);
  ASSERT_TRUE(dest) << dest.error().text();
  EXPECT_EQ(*dest, "/switch/empty");
  EXPECT_EQ(session(), (Strings{"QUIT"}));
}

TEST_F(FtpUploadTest, FolderWithoutANameIsRefused) {
  auto dest = ftp_upload(host(), "/", "/switch", 0, job_);
  ASSERT_FALSE(dest);
  EXPECT_EQ(dest.error().text(), "invalid data: folder has no name");
  EXPECT_EQ(session(), (Strings{"QUIT"}));
}

TEST_F(FtpUploadTest, CancelledFolderUploadStopsBeforeTheNextEntry) {
  testing::write_file(local_ / "games/a.nro", "a");
  job_.request_cancel();
  auto dest = ftp_upload(host(), local_ / "games", "/switch", 0, job_);
  ASSERT_FALSE(dest);
  EXPECT_EQ(dest.error().text(), "job 11 was cancelled");
  EXPECT_EQ(session(), (Strings{"QUIT"}));
}

}  // namespace
}  // namespace quorvex
