#include "quorvex/mtp/mtp_paths.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "quorvex_testing/fake_mtp_responder.hpp"

namespace quorvex {
namespace {

using testing::FakeMtpOp;
using testing::FakeMtpResponder;
using testing::ScopedFakeMtp;

struct MatchCase {
  std::string a;
  std::string b;
  bool match;

  friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.a << " ~ " << c.b; }
};

class NamesMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(NamesMatch, AsciiCaseOnly) {
  EXPECT_EQ(mtp_names_match(GetParam().a, GetParam().b), GetParam().match);
  EXPECT_EQ(mtp_names_match(GetParam().b, GetParam().a), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(Names, NamesMatch,
                         ::testing::Values(MatchCase{"shot.jpg", "SHOT.JPG", true}, MatchCase{"Switch", "switch", true},
                                           MatchCase{"switch", "switch ", false}, MatchCase{"", "", true},
                                           MatchCase{"\xC3\xA4", "\xC3\x84", false},  // ä and Ä differ
                                           MatchCase{"caf\xC3\xA9", "CAF\xC3\xA9", true},
                                           MatchCase{"[a]", "[A]", true}, MatchCase{"@", "`", false}));

struct SplitCase {
  std::string path;
  std::string folder;
  std::string name;

  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.path; }
};

class SplitConsolePath : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitConsolePath, FolderAndName) {
  const auto parts = split_console_path(GetParam().path);
  EXPECT_EQ(parts.folder, GetParam().folder);
  EXPECT_EQ(parts.name, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Paths, SplitConsolePath,
                         ::testing::Values(SplitCase{"/Album/2024/shot.jpg", "Album/2024", "shot.jpg"},
                                           SplitCase{"/dir/file/", "dir", "file"}, SplitCase{"file.bin", "", "file.bin"},
                                           SplitCase{"/", "", ""}, SplitCase{"", "", ""},
                                           SplitCase{"//switch//old.nro//", "switch/", "old.nro"}));

class MtpPaths : public ::testing::Test {
 protected:
  MtpPaths() : sd_(console_.add_storage("SD Card")) {}

  const MtpStorage& storage() {
    if (!conn_) {
      conn_.emplace(connect_mtp(""));
      EXPECT_TRUE(*conn_) << (*conn_).error().text();
    }
    return (**conn_).storages().front();
  }
  const MtpConnection& conn() {
    (void)storage();
    return **conn_;
  }
  std::size_t lists() const { return console_.calls(FakeMtpOp::List); }

  FakeMtpResponder console_;
  std::uint32_t sd_;
  ScopedFakeMtp bus_{console_};
  std::optional<Result<MtpConnection>> conn_;
};

TEST_F(MtpPaths, RootNeedsNoListing) {
  for (const char* path : {"", "/", "///"}) {
    const auto folder = resolve_mtp_path(storage(), path, false);
    ASSERT_TRUE(folder) << path;
    EXPECT_FALSE(folder->has_value()) << path;
  }
  EXPECT_EQ(lists(), 0u);
}

TEST_F(MtpPaths, SlashesChangeNothing) {
  const auto sw = console_.add_folder(sd_, "switch");
  for (const char* path : {"/switch/", "switch", "//switch//"}) {
    const auto folder = resolve_mtp_path(storage(), path, false);
    ASSERT_TRUE(folder) << path;
    EXPECT_EQ(*folder, sw) << path;
  }
}

TEST_F(MtpPaths, FindsFolderIgnoringAsciiCaseAndCreatesNoSecond) {
  const auto sw = console_.add_folder(sd_, "Switch");
  const auto folder = resolve_mtp_path(storage(), "/switch", true);
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, sw);
  EXPECT_EQ(console_.object_count(), 1u);
}

TEST_F(MtpPaths, FirstListedMatchDecidesEvenWhenItIsAFile) {
  console_.add_file(sd_, "SWITCH", "x");
  console_.add_folder(sd_, "switch");
  const auto folder = resolve_mtp_path(storage(), "/switch/x", true);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(folder.error().text(), "invalid data: switch is a file, not a folder");
}

TEST_F(MtpPaths, MissingComponentWithoutCreateShowsThePathAsGiven) {
  console_.add_folder(sd_, "switch");
  const auto folder = resolve_mtp_path(storage(), "/switch/x", false);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(folder.error().text(), "not found: //switch/x");
}

TEST_F(MtpPaths, CreateMakesTheMissingFolderInside) {
  console_.add_folder(sd_, "switch");
  const auto folder = resolve_mtp_path(storage(), "/switch/x", true);
  ASSERT_TRUE(folder);
  EXPECT_TRUE(console_.is_folder(sd_, "switch/x"));
  EXPECT_EQ(*folder, console_.handle_of(sd_, "switch/x"));
}

TEST_F(MtpPaths, DotDotIsAName) {
  console_.add_folder(sd_, "a");
  const auto missing = resolve_mtp_path(storage(), "a/..", false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "not found: /a/..");
  ASSERT_TRUE(resolve_mtp_path(storage(), "a/..", true));
  EXPECT_EQ(console_.names(sd_, "a"), std::vector<std::string>{".."});
}

struct LengthCase {
  std::string name;
  std::size_t units;

  friend void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.units; }
};

class MtpPathNameLength : public MtpPaths, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(MtpPathNameLength, CreatesUpTo254Utf16Units) {
  const std::string& name = GetParam().name;
  const auto folder = resolve_mtp_path(storage(), "/" + name, true);
  if (GetParam().units <= 254) {
    ASSERT_TRUE(folder) << folder.error().text();
    EXPECT_TRUE(console_.is_folder(sd_, name));
    return;
  }
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind(), ErrorKind::Message);
  EXPECT_EQ(folder.error().text(), "MTP mkdir " + name + ": name is " + std::to_string(GetParam().units) +
                                       " UTF-16 code units long; MTP names hold at most 254");
  EXPECT_EQ(console_.calls(FakeMtpOp::CreateFolder), 0u);
  EXPECT_EQ(console_.object_count(), 0u);
}

const std::string emoji = "\xF0\x9F\x98\x80";  // outside the basic plane: two units

INSTANTIATE_TEST_SUITE_P(Names, MtpPathNameLength,
                         ::testing::Values(LengthCase{std::string(254, 'a'), 254}, LengthCase{std::string(255, 'a'), 255},
                                           LengthCase{std::string(252, 'a') + emoji, 254},
                                           LengthCase{std::string(253, 'a') + emoji, 255}));

TEST_F(MtpPaths, ListAndMkdirFailures) {
  console_.fail(FakeMtpOp::List, MtpError(MtpErrorKind::Busy));
  auto listed = resolve_mtp_path(storage(), "x", true);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().text(), "MTP list: device busy");

  console_.clear_failures();
  console_.fail(FakeMtpOp::CreateFolder, MtpError(MtpErrorKind::StorageFull));
  auto made = resolve_mtp_path(storage(), "x", true);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), "MTP mkdir x: storage full");
}

TEST_F(MtpPaths, MakeFolderCreatesFromTheTopAndIsRepeatable) {
  console_.add_folder(sd_, "a");
  ASSERT_TRUE(mtp_make_folder(conn(), StorageKind::Sd, "/a/b/c"));
  EXPECT_TRUE(console_.is_folder(sd_, "a/b/c"));
  EXPECT_EQ(console_.object_count(), 3u);
  ASSERT_TRUE(mtp_make_folder(conn(), StorageKind::Sd, "/A/B/C/"));
  EXPECT_EQ(console_.object_count(), 3u);
  ASSERT_TRUE(mtp_make_folder(conn(), StorageKind::Sd, "/"));
  EXPECT_EQ(console_.object_count(), 3u);
}

TEST_F(MtpPaths, MakeFolderKeepsWhatItMadeBeforeAFailure) {
  console_.fail(FakeMtpOp::CreateFolder, MtpError(MtpErrorKind::StorageFull), 1);
  const auto made = mtp_make_folder(conn(), StorageKind::Sd, "a/b");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), "MTP mkdir b: storage full");
  EXPECT_TRUE(console_.is_folder(sd_, "a"));
}

TEST_F(MtpPaths, MakeFolderWithoutStorageOfKind) {
  const auto made = mtp_make_folder(conn(), StorageKind::Album, "x");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().text(), "device required: the responder has no 'Album' storage; check its MTP storage settings");
  EXPECT_EQ(console_.object_count(), 0u);
}

TEST_F(MtpPaths, DeleteFindsTheNameIgnoringAsciiCase) {
  console_.add_file(sd_, "switch/OLD.NRO", "x");
  console_.add_file(sd_, "switch/keep.nro", "y");
  ASSERT_TRUE(mtp_delete(conn(), StorageKind::Sd, "/switch/old.nro/"));
  EXPECT_EQ(console_.names(sd_, "switch"), std::vector<std::string>{"keep.nro"});
}

TEST_F(MtpPaths, DeleteAFolderIsOneRequest) {
  console_.add_file(sd_, "games/a/b.nsp", "x");
  ASSERT_TRUE(mtp_delete(conn(), StorageKind::Sd, "games/a"));
  EXPECT_EQ(console_.calls(FakeMtpOp::Delete), 1u);
  EXPECT_TRUE(console_.names(sd_, "games").empty());
}

struct DeleteMissingCase {
  std::string path;
  std::string text;

  friend void PrintTo(const DeleteMissingCase& c, std::ostream* os) { *os << c.path; }
};

class MtpDeleteMissing : public MtpPaths, public ::testing::WithParamInterface<DeleteMissingCase> {};

TEST_P(MtpDeleteMissing, FailsWithNotFound) {
  console_.add_file(sd_, "switch/other.nro", "x");
  const auto deleted = mtp_delete(conn(), StorageKind::Sd, GetParam().path);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(deleted.error().text(), GetParam().text);
  EXPECT_EQ(console_.calls(FakeMtpOp::Delete), 0u);
  EXPECT_EQ(console_.object_count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Paths, MtpDeleteMissing,
                         ::testing::Values(DeleteMissingCase{"/switch/old.nro/", "not found: /switch/old.nro/"},
                                           DeleteMissingCase{"/", "not found: /"},
                                           DeleteMissingCase{"/gone/x.nro", "not found: /gone"}));

TEST_F(MtpPaths, DeleteRefused) {
  console_.add_file(sd_, "a.txt", "x");
  console_.fail(FakeMtpOp::Delete, MtpError(MtpErrorKind::AccessDenied));
  const auto deleted = mtp_delete(conn(), StorageKind::Sd, "a.txt");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().text(), "MTP delete: access denied");
}

}  // namespace
}  // namespace quorvex
