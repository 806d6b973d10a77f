#include "quorvex/files/regular_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::SpecialFile;
using testing::TempDir;
using testing::write_file;

TEST(OpenRegularFile, RegularFilesAndLinksToThemOpenWithTheirSize) {
  TempDir dir;
  write_file(dir / "game.nsp", "twelve bytes");
  fs::create_symlink(dir / "game.nsp", dir / "link.nsp");
  for (const char* name : {"game.nsp", "link.nsp"}) {
    auto file = open_regular_file(dir / name);
    ASSERT_TRUE(file) << name << ": " << file.error().text();
    EXPECT_EQ(file->size, 12U);
    // Plain blocking reads, as the readers expect.
    EXPECT_EQ(::fcntl(file->fd.get(), F_GETFL) & O_NONBLOCK, 0);
    char head[6] = {};
    EXPECT_EQ(::read(file->fd.get(), head, 6), 6);
    EXPECT_EQ(std::string(head, 6), "twelve");
  }
}

// A FIFO that nobody writes would hold a plain open for ever: returning at all is the point.
TEST(OpenRegularFile, AnythingElseIsRefusedAtOnce) {
  TempDir dir;
  for (SpecialFile kind : testing::special_files) {
    SCOPED_TRACE(std::string(special_file_name(kind)));
    const fs::path path = dir / (std::string(special_file_name(kind)) + ".nsp");
    testing::make_special_file(kind, path);
    const std::string refusal = "invalid data: " + path.string() + " is not a regular file";
    const auto opened = open_regular_file(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(opened.error().text(), refusal);
    const auto checked = refuse_non_regular_file(path);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text(), refusal);
  }
}

TEST(OpenRegularFile, PathsThatCannotBeLookedAtAreTheSystemsError) {
  TempDir dir;
  fs::create_symlink(dir / "gone", dir / "dangling.nsp");
  for (const fs::path& path : {dir / "missing.nsp", dir / "dangling.nsp"}) {
    const auto opened = open_regular_file(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "io: No such file or directory (os error 2)");
    // Left for the reader to report.
    EXPECT_TRUE(refuse_non_regular_file(path));
  }
  write_file(dir / "game.nsp", "x");
  EXPECT_TRUE(refuse_non_regular_file(dir / "game.nsp"));
}

}  // namespace
}  // namespace quorvex
