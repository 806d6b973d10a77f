#include "quorvex/aria2/find_aria2c.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// The running test program's folder holds no aria2c, so only the setting and PATH decide.
class FindAria2c : public ::testing::Test {
 protected:
  TempDir tmp_;
};

TEST_F(FindAria2c, TheSettingWinsWhenItIsAFile) {
  write_file(tmp_ / "custom" / "my-aria2c", "");
  write_file(tmp_ / "bin" / "aria2c", "");
  ScopedEnv path("PATH", (tmp_ / "bin").string());
  EXPECT_EQ(find_aria2c((tmp_ / "custom" / "my-aria2c").string()), tmp_ / "custom" / "my-aria2c");
  // A setting that names a folder or nothing falls through to PATH.
  EXPECT_EQ(find_aria2c((tmp_ / "custom").string()), tmp_ / "bin" / "aria2c");
  EXPECT_EQ(find_aria2c((tmp_ / "missing").string()), tmp_ / "bin" / "aria2c");
}

TEST_F(FindAria2c, PathEntriesAreTriedInOrder) {
  write_file(tmp_ / "b" / "aria2c", "");
  write_file(tmp_ / "c" / "aria2c", "");
  std::filesystem::create_directories(tmp_ / "a" / "aria2c");  // a folder does not count
  ScopedEnv path("PATH", (tmp_ / "a").string() + ":" + (tmp_ / "b").string() + ":" + (tmp_ / "c").string());
  EXPECT_EQ(find_aria2c(""), tmp_ / "b" / "aria2c");
}

TEST_F(FindAria2c, LinksAreFollowed) {
  write_file(tmp_ / "real" / "aria2c-1.37", "");
  std::filesystem::create_directories(tmp_ / "bin");
  std::filesystem::create_symlink(tmp_ / "real" / "aria2c-1.37", tmp_ / "bin" / "aria2c");
  std::filesystem::create_directories(tmp_ / "dangling");
  std::filesystem::create_symlink(tmp_ / "nowhere", tmp_ / "dangling" / "aria2c");
  ScopedEnv path("PATH", (tmp_ / "dangling").string() + ":" + (tmp_ / "bin").string());
  EXPECT_EQ(find_aria2c(""), tmp_ / "bin" / "aria2c");
}

TEST_F(FindAria2c, AnEmptyEntryMeansTheCurrentFolder) {
  write_file(tmp_ / "aria2c", "");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(tmp_.path());
  {
    ScopedEnv path("PATH", (tmp_ / "none").string() + ":");
    EXPECT_EQ(find_aria2c(""), std::filesystem::path("aria2c"));
  }
  {
    ScopedEnv path("PATH", "");
    EXPECT_EQ(find_aria2c(""), std::filesystem::path("aria2c"));
  }
  std::filesystem::current_path(old);
}

TEST_F(FindAria2c, NothingFoundGivesNothing) {
  ScopedEnv path("PATH", (tmp_ / "none").string());
  EXPECT_EQ(find_aria2c(""), std::nullopt);
  ScopedEnv unset("PATH", std::nullopt);
  EXPECT_EQ(find_aria2c(""), std::nullopt);
}

}  // namespace
}  // namespace quorvex
