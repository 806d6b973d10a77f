#include "quorvex/doctor/doctor.hpp"

#include <gtest/gtest.h>

#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

StorageEntry storage(StorageKind kind) {
  StorageEntry s;
  s.kind = kind;
  return s;
}

Host host(std::string id, std::string addr, std::uint16_t port) {
  Host h;
  h.id = std::move(id);
  h.name = h.id;
  h.addr = std::move(addr);
  h.ftp_port = port;
  return h;
}

// Settings whose download folder lies in a temporary folder and whose PATH holds no aria2c.
class Doctor : public ::testing::Test {
 protected:
  Doctor() : path_("PATH", (tmp_ / "empty-bin").string()) {
    config_ = config_defaults();
    config_.download_dir = (tmp_ / "dl").string();
  }

  DoctorCheck check(std::size_t index) { return run_doctor(config_, probe_).at(index); }

  TempDir tmp_;
  ScopedEnv path_;
  Config config_;
  ProbeReport probe_;
};

TEST_F(Doctor, NineChecksInTheirOrderEvenWhenAllFail) {
  config_.mcp_enabled = false;
  write_file(tmp_ / "file", "x");
  config_.download_dir = (tmp_ / "file" / "dl").string();
  auto checks = run_doctor(config_, probe_);
  std::vector<std::string> names;
  for (auto& c : checks) {
    names.push_back(c.name);
    EXPECT_FALSE(c.ok) << c.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"MTP responder", "install storage", "Tinfoil USB", "FTP host",
                                             "sys-con pad", "Download folder", "aria2c", "Debrid", "MCP server"}));
  EXPECT_EQ(checks[0].detail, "start DBI's MTP responder and connect USB");
  EXPECT_EQ(checks[1].detail, "needs the MTP responder");
  EXPECT_EQ(checks[2].detail, "optional: open a Tinfoil-family installer and pick USB");
  EXPECT_EQ(checks[3].detail, "optional: add one on the Devices page for file transfers");
  EXPECT_EQ(checks[4].detail, "optional: set the console address in Settings and enable network_controller=1");
  EXPECT_EQ(checks[5].detail, (tmp_ / "file" / "dl").string());
  EXPECT_EQ(checks[6].detail, "optional: downloads fall back to a single connection");
  EXPECT_EQ(checks[7].detail, "optional: keys unlock debrid download links");
  EXPECT_EQ(checks[8].detail, "off (Settings)");
}

TEST_F(Doctor, MtpResponderAndInstallStorage) {
  probe_.mtp_ok = true;
  probe_.mtp_product = "Nintendo Switch";
  probe_.storages.assign(8, storage(StorageKind::Sd));
  EXPECT_EQ(check(0), (DoctorCheck{"MTP responder", true, "Nintendo Switch (8 storages)"}));
  EXPECT_EQ(check(1), (DoctorCheck{"install storage", false, "SD install / NAND install visible over MTP"}));
  probe_.mtp_serial = "XAW1";
  EXPECT_EQ(check(0).detail, "Nintendo Switch (8 storages) - serial XAW1");
  probe_.storages.push_back(storage(StorageKind::NandInstall));
  EXPECT_EQ(check(1), (DoctorCheck{"install storage", true, "SD install / NAND install visible over MTP"}));

  probe_.storages.clear();
  EXPECT_EQ(check(0).detail, "Nintendo Switch (0 storages) - serial XAW1");
  EXPECT_FALSE(check(1).ok);

  // Storages without the responder do not count.
  probe_.mtp_ok = false;
  probe_.storages = {storage(StorageKind::SdInstall)};
  EXPECT_EQ(check(1), (DoctorCheck{"install storage", false, "needs the MTP responder"}));
}

TEST_F(Doctor, FtpHostNeedsAnActiveHostThatExists) {
  config_.hosts = {host("a", "192.168.1.20", 5000), host("b", "192.168.1.21", 21)};
  config_.active_host = "zz";
  probe_.ftp_ok = true;
  EXPECT_EQ(check(3), (DoctorCheck{"FTP host", false, "optional: add one on the Devices page for file transfers"}));
  config_.active_host = "a";
  probe_.ftp_ok = false;
  EXPECT_EQ(check(3), (DoctorCheck{"FTP host", false, "192.168.1.20:5000 did not answer"}));
  config_.active_host = "b";
  probe_.ftp_ok = true;
  probe_.ftp_ms = 9;
  EXPECT_EQ(check(3), (DoctorCheck{"FTP host", true, "9 ms"}));
}

TEST_F(Doctor, SysConShowsTheAddressAsStored) {
  config_.syscon_addr = " 10.0.0.5";
  config_.syscon_port = 56789;
  probe_.syscon_ok = true;
  EXPECT_EQ(check(4), (DoctorCheck{"sys-con pad", true, " 10.0.0.5:56789"}));
}

TEST_F(Doctor, DownloadFolderIsCreatedAndTheTestFileRemoved) {
  write_file(tmp_ / "dl-old" / ".probe", "left over");
  config_.download_dir = (tmp_ / "dl-old").string();
  EXPECT_EQ(check(5), (DoctorCheck{"Download folder", true, (tmp_ / "dl-old").string()}));
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "dl-old" / ".probe"));

  config_.download_dir = (tmp_ / "new" / "deep").string();
  EXPECT_TRUE(check(5).ok);
  EXPECT_TRUE(std::filesystem::is_directory(tmp_ / "new" / "deep"));
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "new" / "deep" / ".probe"));
}

TEST_F(Doctor, AFolderWhereTheTestFileCannotBeWrittenFails) {
  // A folder named ".probe" cannot be opened for writing, by root either.
  std::filesystem::create_directories(tmp_ / "blocked" / ".probe");
  config_.download_dir = (tmp_ / "blocked").string();
  EXPECT_EQ(check(5), (DoctorCheck{"Download folder", false, (tmp_ / "blocked").string()}));
  EXPECT_TRUE(std::filesystem::is_directory(tmp_ / "blocked" / ".probe")) << "only a file is removed";
}

TEST_F(Doctor, Aria2cFromTheSettingOrPath) {
  write_file(tmp_ / "tools" / "aria2c", "");
  config_.aria2_path = (tmp_ / "tools" / "aria2c").string();
  EXPECT_EQ(check(6), (DoctorCheck{"aria2c", true, (tmp_ / "tools" / "aria2c").string()}));
}

TEST_F(Doctor, DebridKeysAfterTrimming) {
  struct Case {
    const char* rd;
    const char* tb;
    bool ok;
    const char* detail;
  };
  const Case cases[] = {
      {"   ", "", false, "optional: keys unlock debrid download links"},
      {"k", "", true, "Real-Debrid connected"},
      {"", " t ", true, "TorBox connected"},
      {"k", "t", true, "Real-Debrid and TorBox connected"},
      {"\t\n", "\xe3\x80\x80", false, "optional: keys unlock debrid download links"},  // ideographic space
  };
  for (const Case& c : cases) {
    config_.rd_api_key = c.rd;
    config_.tb_api_key = c.tb;
    EXPECT_EQ(check(7), (DoctorCheck{"Debrid", c.ok, c.detail})) << c.rd << "|" << c.tb;
  }
}

TEST_F(Doctor, McpServerAddress) {
  config_.mcp_port = 3939;
  EXPECT_EQ(check(8), (DoctorCheck{"MCP server", true, "http://127.0.0.1:3939/mcp"}));
  config_.mcp_enabled = false;
  EXPECT_EQ(check(8), (DoctorCheck{"MCP server", false, "off (Settings)"}));
}

// The window knows whether its server serves; the switch alone does not say so.
TEST_F(Doctor, McpServerThatDoesNotServeFailsWithTheReason) {
  const std::string reason = "MCP bind 127.0.0.1:4000: Address already in use (os error 98)";
  config_.mcp_port = 4000;
  EXPECT_EQ(run_doctor(config_, probe_, reason)[8],
            (DoctorCheck{"MCP server", false, "not running on port 4000: " + reason}));
  config_.mcp_enabled = false;
  EXPECT_EQ(run_doctor(config_, probe_, reason)[8], (DoctorCheck{"MCP server", false, "off (Settings)"}));
}

TEST(DoctorJson, ChecksAsACompactArray) {
  std::vector<DoctorCheck> checks = {{"MTP responder", true, "a \"b\""}, {"aria2c", false, "x"}};
  std::string out;
  write_doctor_checks_json(checks, out);
  EXPECT_EQ(out, R"([{"name":"MTP responder","ok":true,"detail":"a \"b\""},{"name":"aria2c","ok":false,"detail":"x"}])");
  std::string field;
  write_snapshot_doctor_field({}, field);
  EXPECT_EQ(field, R"("doctor":[])");
}

}  // namespace
}  // namespace quorvex
