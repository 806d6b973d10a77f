#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/app/open_external.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using quorvex::testing::read_file;
using quorvex::testing::ScopedEnv;
using quorvex::testing::write_file;
using testing::AppFixture;

class LocalPathCommands : public AppFixture {};

TEST_F(LocalPathCommands, LocalRootIsTheDownloadFolderWithoutCreatingIt) {
  EXPECT_EQ(call_ok("local_root"), downloads_dir().string());
  EXPECT_FALSE(std::filesystem::exists(downloads_dir()));

  Config config = current_config(*state_);
  config.download_dir = "/srv/g\xff" "ames";
  ASSERT_TRUE(commit_config(*state_, config).has_value());
  EXPECT_EQ(call_ok("local_root"), "/srv/g\xef\xbf\xbd" "ames");
}

TEST_F(LocalPathCommands, MkdirCreatesEveryMissingFolder) {
  auto dir = tmp_ / "a" / "b" / "c";
  EXPECT_EQ(call_ok("fm_mkdir", json{{"dir", dir.string()}}), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_EQ(call_ok("fm_mkdir", json{{"dir", dir.string() + "/"}}), nullptr) << "an existing folder is no error";

  write_file(tmp_ / "file", "x");
  CommandResult r = call("fm_mkdir", json{{"dir", (tmp_ / "file" / "sub").string()}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "io: Not a directory (os error 20)");
}

// A stand-in for the desktop opener on PATH that records its arguments, one per line.
class Opener : public AppFixture {
 protected:
  Opener() : path_env_("PATH", (tmp_ / "bin").string()), log_env_("QUORVEX_TEST_OPEN_LOG", (tmp_ / "opened").string()) {
    write_file(tmp_ / "bin" / "xdg-open",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$#\" \"$@\" > \"$QUORVEX_TEST_OPEN_LOG.tmp\"\n"
               "command -p mv \"$QUORVEX_TEST_OPEN_LOG.tmp\" \"$QUORVEX_TEST_OPEN_LOG\"\n");
    chmod((tmp_ / "bin" / "xdg-open").c_str(), 0755);
  }

  // The recorded lines once the opener has run.
  std::string wait_opened() {
    auto file = tmp_ / "opened";
    for (int i = 0; i < 2000 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::string text = read_file(file);
    std::filesystem::remove(file);
    return text;
  }

  ScopedEnv path_env_;
  ScopedEnv log_env_;
};

TEST_F(Opener, PathsReachTheOpenerAsOneArgumentUnchanged) {
  const std::string tricky[] = {
      "/home/u/Downloads/quorvex-switch/game.nsp",
      "/tmp/x; touch " + (tmp_ / "pwned").string(),
      "$(touch " + (tmp_ / "pwned").string() + ")",
      "`id` && echo 'a b' | cat > /dev/null",
      "-h",
      "https://example.invalid/?q=a&b=c",
  };
  for (const char* command : {"reveal", "download_open"}) {
    for (const std::string& path : tricky) {
      EXPECT_EQ(call_ok(command, json{{"path", path}}), nullptr) << path;
      EXPECT_EQ(wait_opened(), "1\n" + path + "\n") << command;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "pwned"));
}

TEST_F(Opener, AMissingPathStillAnswersNull) {
  EXPECT_EQ(call_ok("reveal", json{{"path", (tmp_ / "nothing here").string()}}), nullptr);
  EXPECT_EQ(wait_opened(), "1\n" + (tmp_ / "nothing here").string() + "\n");
}

TEST_F(Opener, WithoutTheOpenerTheStartErrorIsAnswered) {
  std::filesystem::remove(tmp_ / "bin" / "xdg-open");
  for (const char* command : {"reveal", "download_open"}) {
    CommandResult r = call(command, json{{"path", "/tmp"}});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "io: No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace quorvex::app
