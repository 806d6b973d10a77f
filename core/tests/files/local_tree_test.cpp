#include "quorvex/files/local_tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::ptrdiff_t index_of(const std::vector<LocalTreeEntry>& entries, const fs::path& rel) {
  const auto it = std::ranges::find(entries, rel, &LocalTreeEntry::rel_path);
  return it == entries.end() ? -1 : it - entries.begin();
}

TEST(CollectLocalFiles, PreOrderWithRelativePaths) {
  TempDir tmp;
  write_file(tmp / "a" / "x.nsp", "x");
  write_file(tmp / "a" / "b" / "y.nsp", "y");
  write_file(tmp / "c.nsp", "c");
  const auto entries = collect_local_files(tmp.path());
  ASSERT_TRUE(entries) << entries.error().text();
  ASSERT_EQ(entries->size(), 5u);
  for (const char* rel : {"a", "a/x.nsp", "a/b", "a/b/y.nsp", "c.nsp"}) EXPECT_GE(index_of(*entries, rel), 0) << rel;
  EXPECT_LT(index_of(*entries, "a"), index_of(*entries, "a/x.nsp"));
  EXPECT_LT(index_of(*entries, "a"), index_of(*entries, "a/b"));
  EXPECT_LT(index_of(*entries, "a/b"), index_of(*entries, "a/b/y.nsp"));
  const auto& b = (*entries)[static_cast<std::size_t>(index_of(*entries, "a/b"))];
  EXPECT_TRUE(b.is_dir);
  EXPECT_EQ(b.path, tmp / "a" / "b");
}

TEST(CollectLocalFiles, SkipsHiddenNamesLinksAndSpecialFiles) {
  TempDir tmp;
  write_file(tmp / ".git" / "config", "x");
  write_file(tmp / ".hidden.nsp", "x");
  write_file(tmp / "keep.nsp", "x");
  fs::create_directory_symlink(tmp.path(), tmp / "loop");
  fs::create_symlink(tmp / "keep.nsp", tmp / "alias.nsp");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  const auto entries = collect_local_files(tmp.path());
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, (std::vector<LocalTreeEntry>{{tmp / "keep.nsp", "keep.nsp", false}}));
}

TEST(CollectLocalFiles, EmptyFolderAndMissingRoot) {
  TempDir tmp;
  const auto empty = collect_local_files(tmp.path());
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  const auto missing = collect_local_files(tmp / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "io: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace quorvex
