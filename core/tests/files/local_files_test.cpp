#include "quorvex/files/local_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

class LocalFiles : public ::testing::Test {
 protected:
  std::string text(const fs::path& p) const { return p.string(); }
  TempDir tmp_;
};

TEST_F(LocalFiles, ListsFoldersFirstAndLeavesHiddenNamesOut) {
  write_file(tmp_ / "b.nsp", "12345");
  write_file(tmp_ / ".hidden", "h");
  write_file(tmp_ / ".config" / "x", "h");
  fs::create_directory(tmp_ / "Sub");
  const auto entries = list_local_folder(tmp_.path());
  ASSERT_TRUE(entries) << entries.error().text();
  EXPECT_EQ(*entries, (std::vector<FileEntry>{{"Sub", text(tmp_ / "Sub"), true, 0},
                                              {"b.nsp", text(tmp_ / "b.nsp"), false, 5}}));
}

TEST_F(LocalFiles, OnlyHiddenEntriesGiveAnEmptyList) {
  write_file(tmp_ / ".a", "h");
  const auto entries = list_local_folder(tmp_.path());
  ASSERT_TRUE(entries);
  EXPECT_TRUE(entries->empty());
}

TEST_F(LocalFiles, SymbolicLinksAreListedAsThemselves) {
  fs::create_directory(tmp_ / "target");
  fs::create_directory_symlink(tmp_ / "target", tmp_ / "link");
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "dangling");
  const auto entries = list_local_folder(tmp_.path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "target");
  EXPECT_EQ((*entries)[1], (FileEntry{"dangling", text(tmp_ / "dangling"), false, text(tmp_ / "nowhere").size()}));
  EXPECT_EQ((*entries)[2], (FileEntry{"link", text(tmp_ / "link"), false, text(tmp_ / "target").size()}));
}

TEST_F(LocalFiles, NamesThatAreNotUtf8GetReplacementCharacters) {
  write_file(tmp_ / "bad\xFF\xFE.nsp", "x");
  const auto entries = list_local_folder(tmp_.path());
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "bad\xEF\xBF\xBD\xEF\xBF\xBD.nsp");
  EXPECT_EQ((*entries)[0].path, text(tmp_.path()) + "/bad\xEF\xBF\xBD\xEF\xBF\xBD.nsp");
}

TEST_F(LocalFiles, ListingFailures) {
  auto missing = list_local_folder(tmp_ / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::Io);
  EXPECT_EQ(missing.error().text(), "io: No such file or directory (os error 2)");

  write_file(tmp_ / "file", "x");
  auto not_dir = list_local_folder(tmp_ / "file");
  ASSERT_FALSE(not_dir);
  EXPECT_EQ(not_dir.error().text(), "io: Not a directory (os error 20)");
}

TEST_F(LocalFiles, DeleteRemovesAFolderWithEverythingInIt) {
  write_file(tmp_ / "d" / "e" / "f.nsp", "x");
  ASSERT_TRUE(delete_local_path(tmp_ / "d"));
  EXPECT_FALSE(fs::exists(tmp_ / "d"));
}

TEST_F(LocalFiles, DeleteRemovesAFile) {
  write_file(tmp_ / "f.nsp", "x");
  ASSERT_TRUE(delete_local_path(tmp_ / "f.nsp"));
  EXPECT_FALSE(fs::exists(tmp_ / "f.nsp"));
}

TEST_F(LocalFiles, DeleteMissingPath) {
  const auto deleted = delete_local_path(tmp_ / "missing");
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().text(), "io: No such file or directory (os error 2)");
}

TEST_F(LocalFiles, DeleteRemovesLinksNotTheirTargets) {
  write_file(tmp_ / "target" / "keep.nsp", "x");
  fs::create_directory_symlink(tmp_ / "target", tmp_ / "link");
  fs::create_symlink(tmp_ / "nowhere", tmp_ / "dangling");
  ASSERT_TRUE(delete_local_path(tmp_ / "dangling"));
  EXPECT_FALSE(fs::is_symlink(tmp_ / "dangling"));
  // A link whose status says folder: the folder branch must still remove only the link.
  ASSERT_TRUE(delete_local_path(tmp_ / "link"));
  EXPECT_FALSE(fs::is_symlink(tmp_ / "link"));
  EXPECT_TRUE(fs::exists(tmp_ / "target" / "keep.nsp"));
}

}  // namespace
}  // namespace quorvex
