#include <gtest/gtest.h>

#include "quorvex/files/create_folder_all.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using quorvex::testing::TempDir;
using quorvex::testing::write_file;

TEST(CreateFolderAll, MakesParentsAndAcceptsExistingFolders) {
  TempDir dir;
  ASSERT_TRUE(create_folder_all(dir / "a/b/c"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(create_folder_all(dir / "a/b/c"));
  EXPECT_TRUE(create_folder_all(dir / "a/b/c/"));
  EXPECT_TRUE(create_folder_all(""));
}

TEST(CreateFolderAll, FileInTheWayIsTheSystemsOwnError) {
  TempDir dir;
  write_file(dir / "f", "x");
  EXPECT_EQ(create_folder_all(dir / "f").error().text(), "io: File exists (os error 17)");
  EXPECT_EQ(create_folder_all(dir / "f/sub").error().text(), "io: Not a directory (os error 20)");
}

}  // namespace
}  // namespace quorvex
