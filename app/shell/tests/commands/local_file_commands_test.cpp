#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using quorvex::testing::write_file;
using testing::AppFixture;

class LocalFileCommands : public AppFixture {};

TEST_F(LocalFileCommands, FmLocalListsFoldersFirstAndHidesDotNames) {
  auto dir = tmp_ / "files";
  write_file(dir / "b.nsp", "12345");
  write_file(dir / "A.xci", "1");
  write_file(dir / ".hidden", "x");
  std::filesystem::create_directories(dir / "zeta");
  CommandResult r = call("fm_local", json{{"dir", dir.string()}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, "[{\"name\":\"zeta\",\"path\":\"" + (dir / "zeta").string() + "\",\"is_dir\":true,\"size\":0}," +
                    "{\"name\":\"A.xci\",\"path\":\"" + (dir / "A.xci").string() + "\",\"is_dir\":false,\"size\":1}," +
                    "{\"name\":\"b.nsp\",\"path\":\"" + (dir / "b.nsp").string() + "\",\"is_dir\":false,\"size\":5}]");
}

TEST_F(LocalFileCommands, FmLocalOfOnlyHiddenNamesIsEmptyAndOfAMissingFolderFails) {
  write_file(tmp_ / "only" / ".x", "");
  EXPECT_EQ(call_ok("fm_local", json{{"dir", (tmp_ / "only").string()}}), json::array());
  CommandResult r = call("fm_local", json{{"dir", (tmp_ / "missing").string()}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "io: No such file or directory (os error 2)");
}

TEST_F(LocalFileCommands, DeleteRemovesFilesAndWholeFolders) {
  for (const char* command : {"fm_delete", "download_delete"}) {
    auto root = tmp_ / command;
    write_file(root / "sub" / "deep" / "x.nsp", "x");
    write_file(root / "file.nsp", "y");
    EXPECT_EQ(call_ok(command, json{{"path", (root / "file.nsp").string()}}), nullptr);
    EXPECT_FALSE(std::filesystem::exists(root / "file.nsp"));
    EXPECT_EQ(call_ok(command, json{{"path", (root / "sub").string()}}), nullptr);
    EXPECT_FALSE(std::filesystem::exists(root / "sub"));
    CommandResult r = call(command, json{{"path", (root / "sub").string()}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "io: No such file or directory (os error 2)");
  }
}

TEST_F(LocalFileCommands, DownloadsListCreatesTheFolderAndListsIt) {
  EXPECT_FALSE(std::filesystem::exists(downloads_dir()));
  EXPECT_EQ(call_ok("downloads_list"), json::array());
  EXPECT_TRUE(std::filesystem::is_directory(downloads_dir()));
  write_file(downloads_dir() / "game.nsp", "abc");
  json listed = call_ok("downloads_list");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["path"], (downloads_dir() / "game.nsp").string());
  EXPECT_EQ(listed[0]["size"], 3);
}

TEST_F(LocalFileCommands, DownloadsListFollowsTheSetting) {
  Config config = current_config(*state_);
  config.download_dir = (tmp_ / "mine" / "dl").string();
  ASSERT_TRUE(commit_config(*state_, config).has_value());
  EXPECT_EQ(call_ok("downloads_list"), json::array());
  EXPECT_TRUE(std::filesystem::is_directory(tmp_ / "mine" / "dl"));

  write_file(tmp_ / "plain", "x");
  config.download_dir = (tmp_ / "plain" / "dl").string();
  ASSERT_TRUE(commit_config(*state_, config).has_value());
  CommandResult r = call("downloads_list");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("io: ")) << r.error();
}

}  // namespace
}  // namespace quorvex::app
