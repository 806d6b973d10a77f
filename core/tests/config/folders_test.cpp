#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "quorvex/config/folders.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using quorvex::testing::ScopedEnv;
using quorvex::testing::TempDir;
namespace fs = std::filesystem;

std::string user_db_home() {
  passwd* pw = getpwuid(getuid());
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

TEST(Folders, DataFolderRules) {
  const std::string db_home = user_db_home();
  ASSERT_FALSE(db_home.empty());
  struct Case {
    std::optional<std::string> home, xdg, tmpdir;
    std::string expected;
  };
  const Case cases[] = {
      {"/h", std::nullopt, std::nullopt, "/h/.local/share/quorvex-switch"},
      {"/h", "/x/data", std::nullopt, "/x/data/quorvex-switch"},
      {"/h", "rel/data", std::nullopt, "/h/.local/share/quorvex-switch"},
      {"/h", "", std::nullopt, "/h/.local/share/quorvex-switch"},
      {"", std::nullopt, std::nullopt, db_home + "/.local/share/quorvex-switch"},
      {std::nullopt, "/x", "/t", "/x/quorvex-switch"},
  };
  for (const auto& c : cases) {
    ScopedEnv home("HOME", c.home), xdg("XDG_DATA_HOME", c.xdg), tmp("TMPDIR", c.tmpdir);
    EXPECT_EQ(data_folder(), fs::path(c.expected)) << c.expected;
    EXPECT_EQ(cache_folder(), fs::path(c.expected) / "cache");
    EXPECT_EQ(config_file_path(), fs::path(c.expected) / "config.json");
    EXPECT_EQ(jobs_file_path(), fs::path(c.expected) / "jobs.json");
  }
}

TEST(Folders, DownloadFolderRules) {
  struct Case {
    std::string dir;
    std::optional<std::string> home, profile, tmpdir;
    std::string expected;
  };
  const Case cases[] = {
      {"~/mine", "/h", std::nullopt, std::nullopt, "~/mine"},
      {"", "/h", "/p", std::nullopt, "/h/Downloads/quorvex-switch"},
      {"", std::nullopt, "/home/u", std::nullopt, "/home/u/Downloads/quorvex-switch"},
      {"", "", "/home/u", std::nullopt, "/tmp/quorvex-switch"},
      {"", "", "/home/u", "/t", "/t/quorvex-switch"},
      {"", "\xff\xfe", "/home/u", std::nullopt, "/home/u/Downloads/quorvex-switch"},
      {"", std::nullopt, std::nullopt, std::nullopt, "/tmp/quorvex-switch"},
  };
  for (const auto& c : cases) {
    ScopedEnv home("HOME", c.home), profile("USERPROFILE", c.profile), tmp("TMPDIR", c.tmpdir);
    Config config = config_defaults();
    config.download_dir = c.dir;
    EXPECT_EQ(download_folder(config), fs::path(c.expected)) << c.expected;
  }
}

class SettingsFile : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv home{"HOME", dir.path().string()};
  ScopedEnv xdg{"XDG_DATA_HOME", std::nullopt};
  fs::path file = dir.path() / ".local/share/quorvex-switch/config.json";
};

TEST_F(SettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
  EXPECT_EQ(load_config(), config_defaults());
  EXPECT_FALSE(fs::exists(file.parent_path()));
}

TEST_F(SettingsFile, SaveCreatesOwnerOnlyFileAndLoadsBack) {
  const mode_t old_umask = umask(0);
  Config c = config_defaults();
  c.rd_api_key = "secret";
  c.hosts.push_back({"a", "b", "c", 21, "u", "pw"});
  auto saved = save_config(c);
  umask(old_umask);
  ASSERT_TRUE(saved) << saved.error().text();
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  EXPECT_EQ(load_config(), c);
  const std::string text = quorvex::testing::read_file(file);
  EXPECT_TRUE(text.starts_with("{\n  \"hosts\": [\n    {\n      \"id\": \"a\",\n"));
  EXPECT_EQ(text.back(), '}');
}

TEST_F(SettingsFile, LoadCases) {
  struct Case {
    std::string text;
    bool defaults;
  };
  const Case cases[] = {
      {"{\"syscon_port\": 1}\n \t\r\n", false},
      {"{\"syscon_port\": 1} x", true},
      {"{\"syscon_port\": 1, \"mcp_port\": \"2\"}", false},
      {"{\"syscon_port\": 1, \"unknown\": [1]}", false},
      {"\xff{}", true},
      {"", true},
  };
  Config unreadable = config_defaults();
  unreadable.mcp_enabled = false;
  for (const auto& c : cases) {
    quorvex::testing::write_file(file, c.text);
    Config loaded = load_config();
    if (c.defaults)
      EXPECT_EQ(loaded, unreadable) << c.text;
    else
      EXPECT_EQ(loaded.syscon_port, 1) << c.text;
  }
}

// A value that does not read costs only its key; the file is kept beside it before any save can
// replace it, and the user is told.
TEST_F(SettingsFile, AnUnreadableKeyIsResetTheFileKeptAndReported) {
  const std::string typo =
      "{\"hosts\": [{\"id\": \"a\", \"name\": \"n\", \"addr\": \"10.0.0.2\", \"ftp_pass\": \"pw\"}], "
      "\"syscon_port\": \"56789\", \"mcp_port\": 4000, \"rd_api_key\": \"k\", \"mcp_enabled\": \"no\"}";
  quorvex::testing::write_file(file, typo);
  auto kept_copies = [&] {
    std::vector<fs::path> found;
    for (auto& entry : fs::directory_iterator(file.parent_path()))
      if (entry.path().filename().string().starts_with("config.json.unreadable-")) found.push_back(entry.path());
    return found;
  };
  Config expected = config_defaults();
  expected.hosts = {Host{"a", "n", "10.0.0.2", 5000, "anonymous", "pw"}};
  expected.mcp_port = 4000;
  expected.rd_api_key = "k";
  expected.mcp_enabled = false;

  ::testing::internal::CaptureStderr();
  LoadedConfig loaded = load_config_reporting();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded.config, expected);
  auto kept = kept_copies();
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_TRUE(loaded.report);
  EXPECT_FALSE(loaded.report->whole_file);
  EXPECT_EQ(loaded.report->reset,
            (std::vector<ConfigReset>{{"syscon_port", "invalid type: string \"56789\", expected u16"},
                                      {"mcp_enabled", "invalid type: string \"no\", expected a boolean"}}));
  EXPECT_EQ(loaded.report->copy, kept[0]);
  EXPECT_EQ(said, "config at " + file.string() +
                      ": syscon_port could not be read (invalid type: string \"56789\", expected u16), "
                      "using its default\nconfig at " + file.string() +
                      ": mcp_enabled could not be read (invalid type: string \"no\", expected a boolean), "
                      "so the tool server stays off\na copy of it is kept at " + kept[0].string() + "\n");
  EXPECT_EQ(quorvex::testing::read_file(kept[0]), typo);
  struct stat st {};
  ASSERT_EQ(stat(kept[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The same file at the next start: told again, copied once.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load_config_reporting().report->copy, kept[0]);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("could not be read"), std::string::npos);
  EXPECT_EQ(kept_copies().size(), 1u);

  // The next save keeps what was read; the copy stays as it was.
  ASSERT_TRUE(save_config(loaded.config));
  EXPECT_EQ(quorvex::testing::read_file(kept[0]), typo);

  // A good file says nothing.
  ::testing::internal::CaptureStderr();
  loaded = load_config_reporting();
  EXPECT_EQ(loaded.config, expected);
  EXPECT_FALSE(loaded.report);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// A file that is no settings record at all gives the defaults, still kept and reported; the switch it may
// have turned off is off: a typo elsewhere in the file must not open the tool server.
TEST_F(SettingsFile, AFileThatIsNotJsonGivesTheDefaultsWithTheServerOff) {
  Config expected = config_defaults();
  expected.mcp_enabled = false;
  // The last is nested far deeper than any settings record: built as a value, it would overflow the stack.
  const std::string cases[] = {"{\"mcp_enabled\": false,}",
                               "{\"mcp_enabled\": false, \"syscon_addr\": \"\xff\"}",
                               "hosts = []\n",
                               "\xff{}",
                               "[1, 2] x",
                               "42",
                               "",
                               "{\"hosts\":" + std::string(100000, '[') + std::string(100000, ']') + "}"};
  for (const auto& text : cases) {
    quorvex::testing::write_file(file, text);
    ::testing::internal::CaptureStderr();
    LoadedConfig loaded = load_config_reporting();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded.config, expected) << text;
    ASSERT_TRUE(loaded.report) << text;
    EXPECT_TRUE(loaded.report->whole_file) << text;
    EXPECT_TRUE(loaded.report->reset.empty()) << text;
    EXPECT_EQ(quorvex::testing::read_file(loaded.report->copy), text);
    const std::string first_line = "config at " + file.string() + " is corrupt (" + loaded.report->error + ")";
    EXPECT_TRUE(said.starts_with(first_line + ", using defaults; the tool server stays off\n")) << said;
    fs::remove(loaded.report->copy);
  }
}

// Something stands at the file's place but cannot be opened or read: the server stays off as well.
TEST_F(SettingsFile, AFileThatCannotBeOpenedGivesTheDefaultsWithTheServerOff) {
  Config expected = config_defaults();
  expected.mcp_enabled = false;
  fs::create_directories(file.parent_path());
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"a link to itself", [&] { fs::create_symlink(file.filename(), file); }},
      {"a folder", [&] { fs::create_directory(file); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    fs::remove_all(file);
    make();
    ::testing::internal::CaptureStderr();
    LoadedConfig loaded = load_config_reporting();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded.config, expected);
    ASSERT_TRUE(loaded.report);
    EXPECT_TRUE(loaded.report->whole_file);
    EXPECT_TRUE(said.find("the tool server stays off") != std::string::npos) << said;
  }
  fs::remove_all(file);
  EXPECT_EQ(load_config_reporting().config, config_defaults()) << "a missing file keeps the server on";
}

TEST_F(SettingsFile, SaveFailsWhenFolderCannotBeMade) {
  quorvex::testing::write_file(dir.path() / ".local/share", "not a folder");
  auto r = save_config(config_defaults());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Io);
}

// A child saves in a loop and is killed at random moments; config.json must always parse.
TEST_F(SettingsFile, KilledSaveNeverLeavesTornFile) {
  Config first = config_defaults();
  ASSERT_TRUE(save_config(first));
  std::mt19937 rng(42);
  for (int round = 0; round < 20; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Config c = config_defaults();
      for (std::uint64_t i = 0;; ++i) {
        c.hosts.assign(1 + i % 40, Host{"id", std::string(200, 'x'), "addr"});
        c.split_bytes = i;
        if (!save_config(c)) _exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 5000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    auto text = quorvex::testing::read_file(file);
    EXPECT_TRUE(config_from_json_text(text).has_value()) << "round " << round;
  }
}

TEST(ActiveHost, PicksFirstExactMatch) {
  Config c = config_defaults();
  c.hosts = {{"a", "first", "1"}, {"a", "second", "2"}};
  c.active_host = "a";
  EXPECT_EQ(active_ftp_host(c).value().name, "first");
  c.active_host = "A";
  EXPECT_EQ(active_ftp_host(c).error().text(),
            "device required: no FTP host is configured; add one on the Devices page");
  c.active_host.reset();
  EXPECT_FALSE(active_ftp_host(c));
}

TEST(JoinRemotePath, Cases) {
  struct Case {
    const char* rel;
    const char* base;
    const char* expected;
  };
  const Case cases[] = {
      {"a\\b.nro", "/switch/", "/switch/a/b.nro"}, {"x", "/", "/x"},  {"x", "", "/x"},
      {"/x", "/d", "/d//x"},                       {"x", "///", "/x"}, {"sub/\xff.nro", "/s", "/s/sub/\xEF\xBF\xBD.nro"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_remote_path(c.rel, c.base), c.expected) << c.rel;
}

}  // namespace
}  // namespace quorvex
