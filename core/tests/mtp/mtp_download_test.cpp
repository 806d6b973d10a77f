#include "quorvex/mtp/mtp_download.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>

#include "mtp_fixture.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeMtpOp;
using testing::FakeMtpRead;
using testing::FakePartialReads;
using testing::pattern_bytes;
using testing::read_file;
using testing::write_file;

constexpr std::uint64_t MiB = 1ULL << 20;

class MtpDownload : public MtpFixture {
 protected:
  fs::path dest() const { return tmp_ / "shot.jpg"; }
  fs::path part() const { return tmp_ / "shot.jpg.part"; }
  Result<std::uint64_t> download(std::string_view remote) {
    return mtp_download(conn(), StorageKind::Sd, remote, dest(), job_);
  }
  // A failed download leaves neither a temporary file nor a new destination.
  void expect_nothing_left() const {
    EXPECT_FALSE(fs::exists(part()));
    EXPECT_FALSE(fs::exists(dest()));
  }
};

TEST_F(MtpDownload, CopiesTheFileThroughTheTemporaryName) {
  const std::string bytes = pattern_bytes(10 * MiB + 123);
  console_.add_file(sd_, "Album/2024/shot.jpg", bytes);
  const auto got = download("/Album/2024/shot.jpg");
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(*got, bytes.size());
  EXPECT_EQ(read_file(dest()), bytes);
  EXPECT_FALSE(fs::exists(part()));
  EXPECT_EQ(done(), bytes.size());
  EXPECT_EQ(total(), bytes.size());
  EXPECT_EQ(message(), "");
}

struct PathCase {
  std::string stored;
  std::string asked;

  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.asked; }
};

class MtpDownloadPath : public MtpDownload, public ::testing::WithParamInterface<PathCase> {};

TEST_P(MtpDownloadPath, FindsTheFile) {
  console_.add_file(sd_, GetParam().stored, "content");
  const auto got = download(GetParam().asked);
  ASSERT_TRUE(got) << got.error().text();
  EXPECT_EQ(read_file(dest()), "content");
}

INSTANTIATE_TEST_SUITE_P(Paths, MtpDownloadPath,
                         ::testing::Values(PathCase{"dir/file", "/dir/file/"}, PathCase{"file.bin", "file.bin"},
                                           PathCase{"Album/SHOT.JPG", "/album/shot.jpg"}));

TEST_F(MtpDownload, FirstMatchingEntryWins) {
  console_.add_file(sd_, "a/X.bin", "first");
  console_.add_file(sd_, "a/x.bin", "second");
  ASSERT_TRUE(download("a/x.bin"));
  EXPECT_EQ(read_file(dest()), "first");
}

TEST_F(MtpDownload, AccentedLettersMustMatchExactly) {
  console_.add_file(sd_, "caf\xC3\x89.jpg", "x");
  const auto got = download("caf\xC3\xA9.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "not found: caf\xC3\xA9.jpg");
}

TEST_F(MtpDownload, MissingNameOrFolder) {
  console_.add_folder(sd_, "Album");
  auto got = download("/Album/none.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "not found: /Album/none.jpg");
  got = download("/Album/2024/shot.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "not found: /Album/2024");
  expect_nothing_left();
}

TEST_F(MtpDownload, EmptyFile) {
  console_.add_file(sd_, "empty", "");
  const auto got = download("empty");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0u);
  EXPECT_TRUE(fs::exists(dest()));
  EXPECT_EQ(read_file(dest()), "");
}

TEST_F(MtpDownload, StaleTemporaryFileIsEmptiedFirst) {
  write_file(part(), std::string(5000, 'S'));
  console_.add_file(sd_, "shot.jpg", "new");
  ASSERT_TRUE(download("shot.jpg"));
  EXPECT_EQ(read_file(dest()), "new");
  EXPECT_FALSE(fs::exists(part()));
}

TEST_F(MtpDownload, DestinationIsReplacedOnlyWhenEveryByteArrived) {
  write_file(dest(), "old");
  const std::string bytes = pattern_bytes(12 * MiB);
  console_.add_file(sd_, "shot.jpg", bytes);
  console_.stall_at(8 * MiB);
  ASSERT_FALSE(download("shot.jpg"));
  EXPECT_EQ(read_file(dest()), "old");
  EXPECT_FALSE(fs::exists(part()));

  console_.stall_at(UINT64_MAX);
  ASSERT_TRUE(download("shot.jpg"));
  EXPECT_EQ(read_file(dest()), bytes);
}

TEST_F(MtpDownload, CancelMidTransfer) {
  console_.set_piece_size(64 << 10);
  console_.add_file(sd_, "shot.jpg", pattern_bytes(2 * MiB));
  cancel_after(MiB / 2);
  const auto got = download("shot.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "job 7 was cancelled");
  EXPECT_LT(done(), 2 * MiB);
  expect_nothing_left();
}

TEST_F(MtpDownload, StallBeforeTheEnd) {
  console_.add_file(sd_, "shot.jpg", pattern_bytes(10 * MiB));
  console_.stall_at(8 * MiB);
  const auto got = download("shot.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), ErrorKind::Message);
  EXPECT_EQ(got.error().text(),
            "MTP download: invalid data: device returned no data at offset 8388608 of 10485760 (expected up to "
            "2097152); treating it as a stall, not the end of the file");
  expect_nothing_left();
  // No retry: the stalled window was asked for once.
  EXPECT_EQ(console_.reads().size(), 2u);
}

TEST_F(MtpDownload, SurplusDataInAWindow) {
  console_.add_file(sd_, "shot.jpg", pattern_bytes(MiB));
  console_.send_surplus(10);
  const auto got = download("shot.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "MTP download: invalid data: device sent 1048586 bytes for a 1048576-byte read at offset 0");
  expect_nothing_left();
}

TEST_F(MtpDownload, SurplusReportedByAPartialRead) {
  console_.add_file(sd_, "shot.jpg", pattern_bytes(MiB));
  console_.report_surplus(5);
  const auto got = download("shot.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "MTP download: invalid data: device sent 5 bytes more than the 1048576 asked for at offset 0");
  expect_nothing_left();
}

TEST_F(MtpDownload, StreamEndingShortOfTheListedSize) {
  console_.add_file(sd_, "shot.jpg", std::string(100, 'x'));
  console_.set_listed_size(sd_, "shot.jpg", 150);
  for (auto reads : {FakePartialReads::Any, FakePartialReads::None}) {
    console_.set_partial_reads(reads);
    const auto got = download("shot.jpg");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text(), "download ended early: 100 of 150 bytes");
    expect_nothing_left();
  }
}

TEST_F(MtpDownload, ReadAndListFailures) {
  console_.add_file(sd_, "shot.jpg", "abc");
  console_.fail(FakeMtpOp::Read, MtpError::io("LIBUSB_ERROR_PIPE"));
  auto got = download("shot.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "MTP download: I/O error: LIBUSB_ERROR_PIPE");
  expect_nothing_left();

  console_.clear_failures();
  console_.fail(FakeMtpOp::List, MtpError(MtpErrorKind::Busy), 0);
  got = download("shot.jpg");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "MTP list: device busy");
}

TEST_F(MtpDownload, WholeObjectReadWhenPartialReadsAreNotOffered) {
  const std::string bytes = pattern_bytes(3 * MiB + 5);
  console_.add_file(sd_, "shot.jpg", bytes);
  console_.set_partial_reads(FakePartialReads::None);
  ASSERT_TRUE(download("shot.jpg"));
  EXPECT_EQ(read_file(dest()), bytes);
  const auto reads = console_.reads();
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_TRUE(reads[0].whole);
}

TEST_F(MtpDownload, ShortPartialReadsAreReadOn) {
  const std::string bytes = pattern_bytes(MiB + 1);
  console_.add_file(sd_, "shot.jpg", bytes);
  console_.limit_partial_reads(300000);
  ASSERT_TRUE(download("shot.jpg"));
  EXPECT_EQ(read_file(dest()), bytes);
  const auto reads = console_.reads();
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[1].offset, 300000u);
  EXPECT_EQ(reads[1].length, MiB + 1 - 300000);
}

TEST_F(MtpDownload, WindowsFollowTheLinkRate) {
  console_.add_file(sd_, "shot.jpg", std::string(100 * MiB, 'w'));
  console_.set_link_rate(20.0 * MiB);
  ASSERT_TRUE(download("shot.jpg"));
  std::vector<std::uint64_t> windows;
  for (const FakeMtpRead& r : console_.reads()) windows.push_back(r.length);
  EXPECT_EQ(windows, (std::vector<std::uint64_t>{8 * MiB, 40 * MiB, 40 * MiB, 12 * MiB}));
}

TEST_F(MtpDownload, MissingStorageTouchesNothing) {
  write_file(part(), "stale");
  const auto got = mtp_download(conn(), StorageKind::Saves, "x", dest(), job_);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "device required: the responder has no 'Saves' storage; check its MTP storage settings");
  EXPECT_EQ(read_file(part()), "stale");
}

TEST_F(MtpDownload, UnwritableDestinationFolder) {
  console_.add_file(sd_, "shot.jpg", "abc");
  const auto got = mtp_download(conn(), StorageKind::Sd, "shot.jpg", tmp_ / "missing" / "shot.jpg", job_);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text(), "io: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorvex
