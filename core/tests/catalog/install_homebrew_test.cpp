#include "quorvex/catalog/install_homebrew.hpp"

#include <gtest/gtest.h>

#include "quorvex/catalog/homebrew_catalog.hpp"
#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"
#include "quorvex_testing/ftp_test_server.hpp"
#include "quorvex_testing/scripted_http_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::FakeMtpOp;
using testing::FakeMtpResponder;
using testing::ScopedFakeMtp;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;

// The catalog's GitHub and the NRO downloads on one loopback server; no aria2c on PATH.
class InstallHomebrew : public ::testing::Test {
 protected:
  InstallHomebrew()
      : data_("XDG_DATA_HOME", (tmp_ / "data").string()),
        path_("PATH", (tmp_ / "no-programs").string()),
        base_(github_api_base(), github_.base()) {
    serve_release("mtheall/ftpd", github_.url("/dl/ftpd.nro"));
    github_.route("GET", "/dl/ftpd.nro", ScriptedReply::bytes(nro_));
    fs::create_directories(tmp_ / "served");
    config_.download_dir = (tmp_ / "dl").string();
  }

  void serve_release(const std::string& repo, const std::string& url) {
    nlohmann::json release = {
        {"tag_name", "v1"},
        {"assets", {{{"name", "ftpd.nro"}, {"size", nro_.size()}, {"browser_download_url", url}}}}};
    github_.route("GET", "/repos/" + repo + "/releases/latest", ScriptedReply::json(release.dump()));
  }

  void use_ftp_host(const testing::FtpTestServer& ftp) {
    config_.hosts = {Host{"console", "Console", "127.0.0.1", ftp.port()}};
    config_.active_host = "console";
  }

  testing::TempDir tmp_;
  testing::ScopedEnv data_;
  testing::ScopedEnv path_;
  ScriptedHttpServer github_;
  testing::ScopedServiceBase base_;
  const std::string nro_ = testing::pattern_bytes(70000, 9);
  Config config_ = config_defaults();
  JobContext ctx_ = JobContext::standalone(5, "homebrew", "homebrew ftpd");
};

TEST_F(InstallHomebrew, AResponderGetsTheNroEvenWithAnActiveFtpHost) {
  FakeMtpResponder console;
  auto sd = console.add_storage("SD Card");
  ScopedFakeMtp bus(console);
  testing::FtpTestServer ftp(tmp_ / "served");
  use_ftp_host(ftp);

  auto installed = install_homebrew(config_, "ftpd", ctx_);
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(*installed, tmp_ / "dl" / "ftpd.nro");
  EXPECT_EQ(testing::read_file(*installed), nro_);
  EXPECT_EQ(console.read(sd, "switch/ftpd.nro"), nro_);
  EXPECT_TRUE(ftp.arguments_of("STOR").empty());
}

TEST_F(InstallHomebrew, WithoutAResponderTheActiveHostGetsItOverFtp) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  testing::FtpTestServer ftp(tmp_ / "served");
  use_ftp_host(ftp);

  auto installed = install_homebrew(config_, "ftpd", ctx_);
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(testing::read_file(tmp_ / "served" / "switch" / "ftpd.nro"), nro_);
}

TEST_F(InstallHomebrew, WithoutAResponderOrAUsableHostTheMtpErrorStands) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  auto expected = connect_mtp(config_.mtp_serial);
  ASSERT_FALSE(expected);
  config_.hosts = {Host{"other", "Other", "127.0.0.1"}};
  config_.active_host = "console";

  auto installed = install_homebrew(config_, "ftpd", ctx_);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), expected.error());
  // The download stays in the download folder.
  EXPECT_TRUE(fs::exists(tmp_ / "dl" / "ftpd.nro"));
}

TEST_F(InstallHomebrew, AnMtpFailureAfterConnectingIsNotRetriedOverFtp) {
  FakeMtpResponder console;
  console.add_storage("SD Card");
  console.fail(FakeMtpOp::Send, MtpError(MtpErrorKind::StorageFull));
  ScopedFakeMtp bus(console);
  testing::FtpTestServer ftp(tmp_ / "served");
  use_ftp_host(ftp);

  auto installed = install_homebrew(config_, "ftpd", ctx_);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().text().find("MTP upload"), std::string::npos) << installed.error().text();
  EXPECT_TRUE(ftp.commands().empty());
}

TEST_F(InstallHomebrew, UnknownIdsAndEntriesWithoutAnNro) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  auto upper = install_homebrew(config_, "FTPD", ctx_);
  ASSERT_FALSE(upper);
  EXPECT_EQ(upper.error().text(), "not found: unknown homebrew 'FTPD'");
  // dbi's release lookup fails (404), so its entry has no NRO.
  auto dbi = install_homebrew(config_, "dbi", ctx_);
  ASSERT_FALSE(dbi);
  EXPECT_EQ(dbi.error(), CoreError::message("DBI has no NRO asset in its latest release"));
  EXPECT_FALSE(fs::exists(tmp_ / "dl"));
}

TEST_F(InstallHomebrew, AnAddressEndingInSlashSavesAsDownload) {
  serve_release("mtheall/ftpd", github_.url("/dl/"));
  github_.route("GET", "/dl/", ScriptedReply::bytes(nro_));
  FakeMtpResponder console;
  auto sd = console.add_storage("SD Card");
  ScopedFakeMtp bus(console);

  auto installed = install_homebrew(config_, "ftpd", ctx_);
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(*installed, tmp_ / "dl" / "download");
  EXPECT_EQ(console.read(sd, "switch/download"), nro_);
}

}  // namespace
}  // namespace quorvex
