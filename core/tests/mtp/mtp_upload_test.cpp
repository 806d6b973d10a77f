#include "quorvex/mtp/mtp_upload.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>

#include "mtp_fixture.hpp"
#include "quorvex_testing/special_files.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeMtpOp;
using testing::pattern_bytes;
using testing::read_file;
using testing::SpecialFile;
using testing::write_file;

class MtpUpload : public MtpFixture {};

TEST_F(MtpUpload, SendsTheFileToTheStorageRoot) {
  const std::string bytes = pattern_bytes(3 * (1 << 20) + 17);
  write_file(tmp_ / "game.nsp", bytes);
  const auto sent = mtp_upload(conn(), StorageKind::SdInstall, "/", tmp_ / "game.nsp", job_);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(*sent, bytes.size());
  EXPECT_EQ(console_.read(install_, "game.nsp"), bytes);
  EXPECT_EQ(message(), "uploading game.nsp to SD install");
  EXPECT_EQ(done(), bytes.size());
  EXPECT_EQ(total(), bytes.size());
}

TEST_F(MtpUpload, CreatesTheMissingFoldersFirst) {
  write_file(tmp_ / "app.nro", "nro");
  console_.add_folder(sd_, "games");
  ASSERT_TRUE(mtp_upload(conn(), StorageKind::Sd, "games/new/", tmp_ / "app.nro", job_));
  EXPECT_EQ(console_.read(sd_, "games/new/app.nro"), "nro");
}

TEST_F(MtpUpload, MissingStorageFailsBeforeTheFileIsTouched) {
  const auto sent = mtp_upload(conn(), StorageKind::NandInstall, "/", tmp_ / "absent.nsp", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(),
            "device required: the responder has no 'NAND install' storage; check its MTP storage settings");
  EXPECT_EQ(message(), "");
}

TEST_F(MtpUpload, MissingLocalFile) {
  const auto sent = mtp_upload(conn(), StorageKind::Sd, "/", tmp_ / "absent.nsp", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "io: No such file or directory (os error 2)");
}

TEST_F(MtpUpload, PathWithoutAName) {
  fs::create_directory(tmp_ / "dir");
  const auto sent = mtp_upload(conn(), StorageKind::Sd, "/", tmp_ / "dir" / "..", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "invalid data: file has no name");
}

TEST_F(MtpUpload, EmptyFile) {
  write_file(tmp_ / "empty.txt", "");
  const auto sent = mtp_upload(conn(), StorageKind::Sd, "/", tmp_ / "empty.txt", job_);
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, 0u);
  EXPECT_EQ(console_.read(sd_, "empty.txt"), "");
  EXPECT_EQ(done(), 0u);
  EXPECT_EQ(total(), 0u);
}

struct NameCase {
  std::string name;
  std::size_t units;

  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.units; }
};

class MtpUploadName : public MtpUpload, public ::testing::WithParamInterface<NameCase> {};

TEST_P(MtpUploadName, HoldsAtMost254Utf16Units) {
  const std::string& name = GetParam().name;
  write_file(tmp_ / name, "data");
  const auto sent = mtp_upload(conn(), StorageKind::Sd, "/", tmp_ / name, job_);
  if (GetParam().units <= 254) {
    ASSERT_TRUE(sent) << sent.error().text();
    EXPECT_EQ(console_.read(sd_, name), "data");
    return;
  }
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "MTP upload: name is " + std::to_string(GetParam().units) +
                                     " UTF-16 code units long; MTP names hold at most 254");
  EXPECT_EQ(console_.calls(FakeMtpOp::Send), 0u);
  EXPECT_EQ(console_.object_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, MtpUploadName,
                         ::testing::Values(NameCase{std::string(250, 'n') + ".nsp", 254},
                                           NameCase{std::string(251, 'n') + ".nsp", 255},
                                           // U+00E9 is one unit in two bytes; U+1F600 two units in four.
                                           NameCase{std::string(120, 'n') + [] {
                                             std::string s;
                                             for (int i = 0; i < 60; ++i) s += "\xC3\xA9";
                                             return s;
                                           }() + "\xF0\x9F\x98\x80", 182}));

TEST_F(MtpUpload, NameWithInvalidUtf8GetsReplacementCharacter) {
  write_file(tmp_ / "bad\xFF.nro", "x");
  ASSERT_TRUE(mtp_upload(conn(), StorageKind::Sd, "/", tmp_ / "bad\xFF.nro", job_));
  EXPECT_EQ(console_.names(sd_, ""), std::vector<std::string>{"bad\xEF\xBF\xBD.nro"});
}

TEST_F(MtpUpload, CancelMidTransferRemovesTheHalfWrittenObject) {
  console_.set_piece_size(64 << 10);
  write_file(tmp_ / "big.nsp", pattern_bytes(4 << 20));
  cancel_after(1 << 20);
  const auto sent = mtp_upload(conn(), StorageKind::Sd, "/", tmp_ / "big.nsp", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind(), ErrorKind::Cancelled);
  EXPECT_EQ(sent.error().text(), "job 7 was cancelled");
  EXPECT_EQ(console_.object_count(), 0u);
  EXPECT_LT(done(), 4u << 20);
}

TEST_F(MtpUpload, FailureMidTransferRemovesTheObject) {
  write_file(tmp_ / "big.nsp", pattern_bytes(3 << 20));
  console_.fail_send_midway(1 << 20, MtpError::io("LIBUSB_ERROR_PIPE"));
  const auto sent = mtp_upload(conn(), StorageKind::Sd, "/", tmp_ / "big.nsp", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind(), ErrorKind::Message);
  EXPECT_EQ(sent.error().text(), "MTP upload: I/O error: LIBUSB_ERROR_PIPE");
  EXPECT_EQ(console_.object_count(), 0u);
}

// A FIFO that nobody writes would hold a plain open for ever: returning at all is the point.
TEST_F(MtpUpload, AnythingButARegularFileIsRefusedBeforeTheObjectExists) {
  for (const SpecialFile kind : testing::special_files) {
    SCOPED_TRACE(std::string(special_file_name(kind)));
    const fs::path path = tmp_ / (std::string(special_file_name(kind)) + ".nsp");
    testing::make_special_file(kind, path);
    const auto sent = mtp_upload(conn(), StorageKind::Sd, "/", path, job_);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().text(), "invalid data: " + path.string() + " is not a regular file");
    EXPECT_EQ(console_.calls(FakeMtpOp::Send), 0u);
    EXPECT_EQ(console_.object_count(), 0u);
  }
}

TEST_F(MtpUpload, CancelFlagWinsOverTheInitiatorText) {
  write_file(tmp_ / "a.nsp", pattern_bytes(3 << 20));
  console_.fail_send_midway(1 << 20, MtpError(MtpErrorKind::TimedOut));
  cancel_after(1 << 20);
  const auto sent = mtp_upload(conn(), StorageKind::Sd, "/", tmp_ / "a.nsp", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "job 7 was cancelled");
}

TEST_F(MtpUpload, RefusedBeforeTheObjectExists) {
  write_file(tmp_ / "a.nsp", "abc");
  console_.fail(FakeMtpOp::Send, MtpError(MtpErrorKind::StorageFull));
  const auto sent = mtp_upload(conn(), StorageKind::Sd, "/", tmp_ / "a.nsp", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "MTP upload: storage full");
  EXPECT_EQ(console_.calls(FakeMtpOp::Delete), 0u);
}

TEST_F(MtpUpload, ReadOnlyStorage) {
  console_.add_storage("Album", 0x0001);
  write_file(tmp_ / "shot.jpg", "jpg");
  const auto sent = mtp_upload(conn(), StorageKind::Album, "/", tmp_ / "shot.jpg", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "MTP upload: access denied");
}

TEST_F(MtpUpload, DestinationPathErrorsPassUnchanged) {
  console_.add_file(sd_, "switch", "a file");
  write_file(tmp_ / "a.nro", "x");
  const auto sent = mtp_upload(conn(), StorageKind::Sd, "/switch", tmp_ / "a.nro", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "invalid data: switch is a file, not a folder");
}

class MtpUploadTree : public MtpUpload {};

TEST_F(MtpUploadTree, RecreatesTheFolderUnderItsName) {
  const std::string a = pattern_bytes(5000, 1), b = pattern_bytes(70000, 2);
  write_file(tmp_ / "Games" / "a.nsp", a);
  write_file(tmp_ / "Games" / "sub" / "b.nsp", b);
  write_file(tmp_ / "Games" / ".hidden" / "c.nsp", "no");
  write_file(tmp_ / "Games" / ".skip.nsp", "no");
  fs::create_directory_symlink(tmp_.path(), tmp_ / "Games" / "loop");

  const auto sent = mtp_upload_tree(conn(), StorageKind::Sd, "/", tmp_ / "Games", job_);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(*sent, a.size() + b.size());
  EXPECT_TRUE(console_.is_folder(sd_, "Games/sub"));
  EXPECT_EQ(console_.read(sd_, "Games/a.nsp"), a);
  EXPECT_EQ(console_.read(sd_, "Games/sub/b.nsp"), b);
  EXPECT_EQ(console_.object_count(), 4u);  // Games, sub, a.nsp, b.nsp
}

TEST_F(MtpUploadTree, BaseIsTheDirWithoutTrailingSlashAndTheFolderName) {
  write_file(tmp_ / "tools" / "t.nro", "t");
  ASSERT_TRUE(mtp_upload_tree(conn(), StorageKind::Sd, "/switch/", tmp_ / "tools", job_));
  EXPECT_EQ(console_.read(sd_, "switch/tools/t.nro"), "t");
}

TEST_F(MtpUploadTree, EmptyOrHiddenOnlyFolderCreatesNothing) {
  fs::create_directory(tmp_ / "empty");
  write_file(tmp_ / "hidden" / ".x", "x");
  for (const char* name : {"empty", "hidden"}) {
    const auto sent = mtp_upload_tree(conn(), StorageKind::Sd, "/", tmp_ / name, job_);
    ASSERT_TRUE(sent) << name;
    EXPECT_EQ(*sent, 0u);
  }
  EXPECT_EQ(console_.object_count(), 0u);
}

TEST_F(MtpUploadTree, PlainFileIsAnUpload) {
  write_file(tmp_ / "one.nro", "one");
  const auto sent = mtp_upload_tree(conn(), StorageKind::Sd, "switch", tmp_ / "one.nro", job_);
  ASSERT_TRUE(sent);
  EXPECT_EQ(*sent, 3u);
  EXPECT_EQ(console_.read(sd_, "switch/one.nro"), "one");
}

// What the upload job runs: a FIFO given as the path, or lying in the folder, never holds it.
TEST_F(MtpUploadTree, FifosAreRefusedOrLeftOut) {
  testing::make_special_file(SpecialFile::Fifo, tmp_ / "p.nsp");
  const auto refused = mtp_upload_tree(conn(), StorageKind::Sd, "/", tmp_ / "p.nsp", job_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "invalid data: " + (tmp_ / "p.nsp").string() + " is not a regular file");

  write_file(tmp_ / "G" / "a.nsp", "a");
  testing::make_special_file(SpecialFile::Fifo, tmp_ / "G" / "p.nsp");
  const auto sent = mtp_upload_tree(conn(), StorageKind::Sd, "/", tmp_ / "G", job_);
  ASSERT_TRUE(sent) << sent.error().text();
  EXPECT_EQ(console_.names(sd_, "G"), std::vector<std::string>{"a.nsp"});
}

TEST_F(MtpUploadTree, FirstFailureEndsItAndKeepsWhatWasSent) {
  write_file(tmp_ / "G" / "a.nsp", "a");
  write_file(tmp_ / "G" / "b.nsp", "b");
  console_.fail(FakeMtpOp::Send, MtpError(MtpErrorKind::StorageFull), 1);
  const auto sent = mtp_upload_tree(conn(), StorageKind::Sd, "/", tmp_ / "G", job_);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "MTP upload: storage full");
  EXPECT_EQ(console_.names(sd_, "G").size(), 1u);
}

}  // namespace
}  // namespace quorvex
