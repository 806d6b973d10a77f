#include "quorvex/probe/console_probe.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "quorvex_testing/closed_port.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"
#include "quorvex_testing/fake_usb_console.hpp"
#include "quorvex_testing/ftp_test_server.hpp"
#include "quorvex_testing/scripted_ftp_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using testing::closed_port;
using testing::FakeMtpResponder;
using testing::FakeUsbBus;
using testing::FtpTestServer;
using testing::ScopedFakeMtp;
using testing::ScriptedFtpServer;
using testing::ScriptedPeer;
using testing::TempDir;

constexpr const char* no_responder_prefix = "device required: no MTP responder found (";
constexpr const char* no_responder_suffix = "); start DBI's MTP responder and connect USB";

Config config_with_active_host(std::uint16_t port) {
  Config config;
  Host host;
  host.id = "console";
  host.name = "Switch";
  host.addr = "127.0.0.1";
  host.ftp_port = port;
  config.hosts = {host};
  config.active_host = "console";
  return config;
}

// The console over MTP with one SD card, on a fake bus for the life of the test.
class ProbeTest : public ::testing::Test {
 protected:
  void attach_console() {
    console_.add_storage("SD Card", 0x0000, 1000, 400);
    mtp_.emplace(console_);
  }
  void detach_console() { mtp_.emplace(std::vector<FakeMtpResponder>{}); }

  ProbeReport probe(const Config& config, FtpTimeouts ftp = {}) { return probe_console(config, {ftp, &usb_}); }

  FakeMtpResponder console_;
  std::optional<ScopedFakeMtp> mtp_;
  FakeUsbBus usb_;
};

TEST_F(ProbeTest, NothingAttachedAndNoSettings) {
  detach_console();
  ProbeReport report = probe(Config{});
  EXPECT_FALSE(report.mtp_ok);
  EXPECT_EQ(report.mtp_serial, "");
  EXPECT_EQ(report.mtp_product, "");
  EXPECT_TRUE(report.storages.empty());
  EXPECT_FALSE(report.tinfoil_ok);
  EXPECT_FALSE(report.ftp_ok);
  EXPECT_EQ(report.ftp_ms, 0u);
  EXPECT_FALSE(report.syscon_ok);
  EXPECT_TRUE(report.message.starts_with(no_responder_prefix)) << report.message;
  EXPECT_TRUE(report.message.ends_with(no_responder_suffix)) << report.message;
}

TEST_F(ProbeTest, EverythingReachable) {
  attach_console();
  usb_.add_device();  // a console in Tinfoil USB install mode
  TempDir dir;
  FtpTestServer server(dir.path());
  Config config = config_with_active_host(server.port());
  config.syscon_addr = " 192.168.1.30 ";

  const auto start = std::chrono::steady_clock::now();
  ProbeReport report = probe(config);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

  EXPECT_TRUE(report.mtp_ok);
  EXPECT_EQ(report.mtp_serial, "FAKE0001");
  EXPECT_EQ(report.mtp_product, "Nintendo Switch");
  ASSERT_EQ(report.storages.size(), 1u);
  EXPECT_EQ(report.storages[0].kind, StorageKind::Sd);
  EXPECT_EQ(report.storages[0].free_bytes, 400u);
  EXPECT_EQ(console_.open_sessions(), 0);  // closed before the other steps
  EXPECT_TRUE(report.tinfoil_ok);
  EXPECT_TRUE(report.syscon_ok);
  EXPECT_TRUE(report.ftp_ok);
  EXPECT_LE(report.ftp_ms, static_cast<std::uint64_t>(took.count()));
  EXPECT_EQ(report.message, "");
  auto commands = server.commands();
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "PWD");
  EXPECT_EQ(commands.back(), "QUIT");
}

TEST_F(ProbeTest, FtpStepTakesOnlyAnActiveHostThatExists) {
  attach_console();
  const auto port = closed_port();
  Config config = config_with_active_host(port);
  config.active_host = "another";
  ProbeReport report = probe(config);
  EXPECT_TRUE(report.mtp_ok);
  EXPECT_FALSE(report.ftp_ok);
  EXPECT_EQ(report.ftp_ms, 0u);
  EXPECT_EQ(report.message, "");

  config.active_host.reset();
  EXPECT_EQ(probe(config).message, "");
}

TEST_F(ProbeTest, FtpHostSwitchedOffIsTheMessageWhenMtpAnswered) {
  attach_console();
  const auto port = closed_port();
  ProbeReport report = probe(config_with_active_host(port));
  EXPECT_TRUE(report.mtp_ok);
  EXPECT_FALSE(report.ftp_ok);
  EXPECT_EQ(report.ftp_ms, 0u);
  EXPECT_EQ(report.message,
            "ftp: connect 127.0.0.1:" + std::to_string(port) + ": Connection error: Connection refused (os error 111)");
}

TEST_F(ProbeTest, MtpFailureWinsOverTheFtpFailure) {
  detach_console();
  ProbeReport report = probe(config_with_active_host(closed_port()));
  EXPECT_FALSE(report.ftp_ok);
  EXPECT_TRUE(report.message.starts_with(no_responder_prefix)) << report.message;
}

TEST_F(ProbeTest, SilentFtpServerDoesNotHoldTheProbe) {
  attach_console();
  // Accepts and never greets (it would hang up by itself after 10 s).
  ScriptedFtpServer silent([](ScriptedPeer& peer) { peer.drain(); });
  const auto start = std::chrono::steady_clock::now();
  // The probe's own greeting wait, as the commands run it: about 2 s.
  ProbeReport report = probe_console(config_with_active_host(silent.port()), {.usb_bus = &usb_});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
  EXPECT_FALSE(report.ftp_ok);
  EXPECT_EQ(report.ftp_ms, 0u);
  EXPECT_EQ(report.message, "ftp: connect 127.0.0.1:" + std::to_string(silent.port()) +
                                ": Connection error: Connection timed out (os error 110)");
}

TEST_F(ProbeTest, RefusedPwdKeepsTheTimeAndStillQuits) {
  attach_console();
  for (const char* pwd_reply : {"550 no working folder", "257 /switch without quotes"}) {
    ScriptedFtpServer server([pwd_reply](ScriptedPeer& peer) {
      peer.send("220 ready");
      while (auto line = peer.read_command()) {
        if (line->starts_with("USER")) peer.send("230 in");
        else if (*line == "TYPE I") peer.send("200 binary");
        else if (*line == "PWD") {
          std::this_thread::sleep_for(30ms);  // makes the measured time visible
          peer.send(pwd_reply);
        } else if (*line == "QUIT") peer.send("221 bye");
        else peer.send("500 unexpected");
      }
    });
    ProbeReport report = probe(config_with_active_host(server.port()));
    EXPECT_FALSE(report.ftp_ok) << pwd_reply;
    EXPECT_GE(report.ftp_ms, 30u) << pwd_reply;
    EXPECT_EQ(report.message, "") << pwd_reply;
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"USER anonymous", "TYPE I", "PWD", "QUIT"})) << pwd_reply;
  }
}

TEST_F(ProbeTest, SysconNeedsOnlyANonBlankAddress) {
  detach_console();
  struct Case {
    const char* addr;
    bool ok;
  };
  for (const Case c : {Case{"", false}, Case{" \t ", false}, Case{"not an address", true}, Case{"10.0.0.2", true}}) {
    Config config;
    config.syscon_addr = c.addr;
    EXPECT_EQ(probe(config).syscon_ok, c.ok) << '"' << c.addr << '"';
  }
}

}  // namespace
}  // namespace quorvex
