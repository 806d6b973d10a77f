#include "quorvex/ftp/ftp_put_file.hpp"

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "ftp_test_support.hpp"
#include "quorvex/ftp/ftp_connect.hpp"
#include "quorvex_testing/ftp_test_server.hpp"
#include "quorvex_testing/scripted_ftp_server.hpp"
#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using ftp_test::loopback_host;
using ftp_test::ProgressRecorder;
using testing::TempDir;
using Strings = std::vector<std::string>;

class FtpPutFileTest : public ftp_test::ServedFolderTest {
 protected:
  FtpPutFileTest() {
    auto connection = ftp_connect(loopback_host(server_->port()));
    if (!connection) throw std::runtime_error(connection.error().text());
    connection_.emplace(std::move(*connection));
  }

  // MKD arguments sent since the last call.
  Strings new_mkds() {
    auto all = server_->arguments_of("MKD");
    Strings fresh(all.begin() + static_cast<long>(mkds_seen_), all.end());
    mkds_seen_ = all.size();
    return fresh;
  }

  std::optional<FtpConnection> connection_;
  std::size_t mkds_seen_ = 0;
  JobContext job_ = JobContext::standalone(5);
};

TEST_F(FtpPutFileTest, MakeFolderSendsEveryLevelFromTheRoot) {
  struct Case {
    const char* path;
    Strings mkds;
  };
  const Case cases[] = {
      {"switch//tools/", {"/switch", "/switch/tools"}},
      {"/switch/tools", {"/switch", "/switch/tools"}},  // exists already: the failures are ignored
      {"a/b", {"/a", "/a/b"}},
      {"", {}},
      {"/", {}},
      {"///", {}},
  };
  for (const auto& c : cases) {
    ftp_make_folder(*connection_, c.path);
    EXPECT_EQ(new_mkds(), c.mkds) << c.path;
  }
  EXPECT_TRUE(fs::is_directory(served_ / "switch/tools"));
  EXPECT_TRUE(fs::is_directory(served_ / "a/b"));
}

TEST_F(FtpPutFileTest, StoresAtThePathGivenWithItsFoldersMadeFirst) {
  struct Case {
    const char* remote;
    Strings mkds;
    fs::path on_disk;
  };
  const Case cases[] = {
      {"/x.nro", {}, "x.nro"},
      {"/switch/a/x.nro", {"/switch", "/switch/a"}, "switch/a/x.nro"},
      {"y.nro", {}, "y.nro"},
  };
  const std::string bytes = testing::pattern_bytes(300'000, 7);  // more than one chunk
  testing::write_file(local_ / "x.nro", bytes);
  for (const auto& c : cases) {
    auto sent = ftp_put_file(*connection_, local_ / "x.nro", c.remote, job_);
    ASSERT_TRUE(sent) << sent.error().text();
    EXPECT_EQ(*sent, bytes.size());
    EXPECT_EQ(new_mkds(), c.mkds) << c.remote;
    EXPECT_EQ(server_->arguments_of("STOR").back(), c.remote);
    EXPECT_EQ(testing::read_file(served_ / c.on_disk), bytes) << c.remote;
  }
}

TEST_F(FtpPutFileTest, EmptyFileIsStoredAndReportedAsZeroOfZero) {
  testing::write_file(local_ / "empty.nro", "");
  ProgressRecorder progress;
  auto sent = ftp_put_file(*connection_, local_ / "empty.nro", "/empty.nro", job_);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(*sent, 0u);
  EXPECT_TRUE(fs::is_regular_file(served_ / "empty.nro"));
  EXPECT_EQ(fs::file_size(served_ / "empty.nro"), 0u);
  EXPECT_EQ(progress.reports(), (std::vector<ProgressRecorder::Report>{{5, 0, 0}}));
}

TEST_F(FtpPutFileTest, ProgressIsThrottledAndEndsWithTheWholeFile) {
  const std::size_t size = 24 * 256 * 1024 + 5;
  testing::write_file(local_ / "big.nsp", testing::pattern_bytes(size));
  ProgressRecorder progress;
  const auto start = std::chrono::steady_clock::now();
  auto sent = ftp_put_file(*connection_, local_ / "big.nsp", "/big.nsp", job_);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  ASSERT_TRUE(sent) << sent.error().text();
  auto reports = progress.reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (ProgressRecorder::Report{5, size, size}));
  // At most one report per 120 ms while sending, plus the final one; never one per chunk.
  EXPECT_LE(reports.size(), static_cast<std::size_t>(took.count() / 120 + 1));
  std::uint64_t last = 0;
  for (const auto& [id, done, total] : reports) {
    EXPECT_EQ(total, size);
    EXPECT_GE(done, last);
    last = done;
  }
  EXPECT_EQ(fs::file_size(served_ / "big.nsp"), size);
}

TEST_F(FtpPutFileTest, MissingLocalFileFailsWithIoBeforeAnyStore) {
  auto sent = ftp_put_file(*connection_, local_ / "missing.nro", "/switch/missing.nro", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "io: No such file or directory (os error 2)");
  EXPECT_TRUE(server_->arguments_of("STOR").empty());
}

// A FIFO that nobody writes would hold a plain open for ever: returning at all is the point.
TEST_F(FtpPutFileTest, AnythingButARegularFileIsRefusedBeforeAnyCommand) {
  for (const auto kind : testing::special_files) {
    SCOPED_TRACE(std::string(special_file_name(kind)));
    const fs::path path = local_ / (std::string(special_file_name(kind)) + ".nro");
    testing::make_special_file(kind, path);
    auto sent = ftp_put_file(*connection_, path, "/switch/x.nro", job_);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text(), "invalid data: " + path.string() + " is not a regular file");
  }
  EXPECT_TRUE(new_mkds().empty());
  EXPECT_TRUE(server_->arguments_of("STOR").empty());
}

TEST_F(FtpPutFileTest, RefusedStoreNamesThePath) {
  fs::create_directories(served_ / "taken");
  testing::write_file(local_ / "x.nro", "abc");
  // A folder stands where the file should go.
  auto sent = ftp_put_file(*connection_, local_ / "x.nro", "/taken", job_);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().text().starts_with("ftp: STOR /taken: Invalid response: [550] ")) << sent.error().text();
  // The connection still serves the next file.
  EXPECT_TRUE(ftp_put_file(*connection_, local_ / "x.nro", "/x.nro", job_));
}

// Stores `content` as /x.nro through a scripted server; a failed connection fails the test too.
Result<std::uint64_t> put_through(const testing::ScriptedFtpServer& server, const std::string& content) {
  TempDir dir;
  testing::write_file(dir / "x.nro", content);
  auto connection = ftp_connect(loopback_host(server.port()));
  if (!connection) {
    ADD_FAILURE() << connection.error().text();
    return std::unexpected(connection.error());
  }
  auto job = JobContext::standalone(1);
  return ftp_put_file(*connection, dir / "x.nro", "/x.nro", job);
}

TEST(FtpPutFile, BadPassiveReplyNamesThePathAndTheReply) {
  testing::ScriptedFtpServer server([](testing::ScriptedPeer& peer) {
    peer.send("220 ready");
    while (auto line = peer.read_command()) {
      if (line->starts_with("USER")) peer.send("230 in");
      else if (*line == "TYPE I") peer.send("200 binary");
      else if (*line == "PASV") peer.send("227 Entering Passive Mode (127,0,0,1,80)");
      else peer.send("500 unexpected");
    }
  });
  auto sent = put_through(server, "abc");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "ftp: STOR /x.nro: Invalid address: Entering Passive Mode (127,0,0,1,80)");
}

TEST(FtpPutFile, StoreThatIsNotConfirmedFailsTheFinish) {
  testing::ScriptedFtpServer server([](testing::ScriptedPeer& peer) {
    peer.send("220 ready");
    while (auto line = peer.read_command()) {
      if (line->starts_with("USER")) peer.send("230 in");
      else if (*line == "TYPE I") peer.send("200 binary");
      else if (*line == "PASV") peer.reply_passive();
      else if (line->starts_with("STOR")) {
        peer.send("150 go ahead");
        (void)peer.receive_data();
        peer.send("451 local error in processing");
      } else {
        peer.send("500 unexpected");
      }
    }
  });
  auto sent = put_through(server, "abc");
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "ftp: STOR finish /x.nro: Invalid response: [451] local error in processing");
}

TEST(FtpPutFile, DataGoesToTheControlPeerWhateverAddressThePassiveReplyNames) {
  std::string received;
  testing::ScriptedFtpServer server([&received](testing::ScriptedPeer& peer) {
    peer.send("220 ready");
    while (auto line = peer.read_command()) {
      if (line->starts_with("USER")) peer.send("230 in");
      else if (*line == "TYPE I") peer.send("200 binary");
      else if (*line == "PASV") peer.reply_passive("127,0,0,9");  // listens on 127.0.0.1 all the same
      else if (line->starts_with("STOR")) {
        peer.send("150 go ahead");
        received = peer.receive_data();
        peer.send("226 stored");
      } else {
        peer.send("500 unexpected");
      }
    }
  });
  const std::string bytes = testing::pattern_bytes(70'000);
  auto sent = put_through(server, bytes);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(received, bytes);
}

TEST_F(FtpPutFileTest, LineBreakInAPathNeverReachesTheWire) {
  testing::write_file(local_ / "x.nro", "abc");
  auto sent = ftp_put_file(*connection_, local_ / "x.nro", "/x.nro\r\nDELE /keep.nro", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "ftp: STOR /x.nro\r\nDELE /keep.nro: Connection error: command argument holds a line break");
  for (const auto& line : server_->commands()) EXPECT_FALSE(line.starts_with("DELE")) << line;
}

}  // namespace
}  // namespace quorvex
