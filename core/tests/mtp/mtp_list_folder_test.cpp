#include "quorvex/mtp/mtp_list_folder.hpp"

#include <gtest/gtest.h>

#include "mtp_fixture.hpp"

namespace quorvex {
namespace {

using MtpListFolder = MtpFixture;

TEST_F(MtpListFolder, EntriesWithPathsSortedFoldersFirst) {
  console_.add_file(sd_, "switch/b.nro", "bb");
  console_.add_file(sd_, "switch/A.nro", "a");
  console_.add_folder(sd_, "switch/zeta");
  console_.add_file(sd_, "switch/.hidden", "h");  // console listings keep every name
  for (const char* folder : {"/switch/", "switch", "/switch"}) {
    const auto entries = mtp_list_folder(conn(), StorageKind::Sd, folder);
    ASSERT_TRUE(entries) << entries.error().text();
    EXPECT_EQ(*entries, (std::vector<FileEntry>{{"zeta", "/switch/zeta", true, 0},
                                                {".hidden", "/switch/.hidden", false, 1},
                                                {"A.nro", "/switch/A.nro", false, 1},
                                                {"b.nro", "/switch/b.nro", false, 2}}))
        << folder;
  }
}

TEST_F(MtpListFolder, RootPathsAndReportedSizes) {
  console_.add_file(sd_, "big.nsp", "x");
  console_.set_listed_size(sd_, "big.nsp", 5'000'000'000ULL);
  const auto entries = mtp_list_folder(conn(), StorageKind::Sd, "/");
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, (std::vector<FileEntry>{{"big.nsp", "/big.nsp", false, 5'000'000'000ULL}}));
  const auto empty = mtp_list_folder(conn(), StorageKind::SdInstall, "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST_F(MtpListFolder, Failures) {
  const auto no_album = mtp_list_folder(conn(), StorageKind::Album, "/");
  ASSERT_FALSE(no_album);
  EXPECT_EQ(no_album.error().text(),
            "device required: the responder has no 'Album' storage; check its MTP storage settings");

  const auto missing = mtp_list_folder(conn(), StorageKind::Sd, "/nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "not found: //nope");

  console_.fail(testing::FakeMtpOp::List, MtpError(MtpErrorKind::Disconnected));
  const auto failed = mtp_list_folder(conn(), StorageKind::Sd, "/");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "MTP list: device disconnected");
}

}  // namespace
}  // namespace quorvex
