#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/install/install_package.hpp"
#include "quorvex_testing/fake_lan_console.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"
#include "quorvex_testing/fake_usb_console.hpp"
#include "quorvex_testing/http_fetch.hpp"
#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeMtpOp;
using testing::FakeMtpResponder;
using testing::pattern_bytes;
using testing::ScopedFakeMtp;
using testing::write_file;

Config config_for(InstallTarget target) {
  Config config = config_defaults();
  config.install_target = target;
  return config;
}

class InstallRouter : public ::testing::Test {
 protected:
  InstallRouter() {
    write_file(dir / "game.nsp", game);
    write_file(dir / "app.nro", nro);
    transports.usb_bus = &usb;
    transports.lan.local_address = "127.0.0.1";
    transports.lan.server.bind_address = "127.0.0.1";
    transports.lan.link_read_timeout = 100ms;
    transports.lan_port = lan_console.port();
  }

  void TearDown() override {
    job.request_cancel();
    if (running.valid()) running.wait();
  }

  void start(Config config, fs::path path) {
    running = std::async(std::launch::async, [this, config, path] { return install_package(config, path, job, transports); });
  }

  Result<SendResult> finish() {
    if (running.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the install did not end";
      job.request_cancel();
    }
    return running.get();
  }

  testing::TempDir dir;
  std::string game = pattern_bytes(2 * 1048576 + 3, 1);
  std::string nro = pattern_bytes(5000, 2);
  FakeMtpResponder console;
  std::uint32_t sd = console.add_storage("SD Card");
  std::uint32_t sd_install = console.add_storage("SD Card install");
  std::uint32_t nand_install = console.add_storage("NAND install");
  testing::FakeUsbBus usb;  // empty unless a test adds the console
  testing::FakeLanConsole lan_console;
  InstallTransports transports;
  JobContext job = JobContext::standalone(4, "install", "game.nsp");
  std::future<Result<SendResult>> running;
};

TEST_F(InstallRouter, NroGoesToSwitchWhateverTheTarget) {
  ScopedFakeMtp bus(console);
  for (auto target : {InstallTarget::Sd, InstallTarget::Nand, InstallTarget::Tinfoil, InstallTarget::Network}) {
    SCOPED_TRACE(std::string(install_target_name(target)));
    auto result = install_package(config_for(target), dir / "app.nro", job, transports);
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, (SendResult{"mtp", "/switch", nro.size()}));
    EXPECT_EQ(console.read(sd, "switch/app.nro"), nro);
  }
  EXPECT_FALSE(lan_console.accept_url_list(10ms));
}

TEST_F(InstallRouter, SdAndNandGoIntoTheirInstallStorages) {
  ScopedFakeMtp bus(console);
  write_file(dir / "notes.bin", "not a package at all");
  struct Case {
    InstallTarget target;
    std::string file;
    std::uint32_t storage;
    std::string destination;
  } cases[] = {
      {InstallTarget::Sd, "game.nsp", sd_install, "SD install"},
      {InstallTarget::Nand, "game.nsp", nand_install, "NAND install"},
      {InstallTarget::Sd, "notes.bin", sd_install, "SD install"},  // the router rejects no format
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.destination + " " + c.file);
    auto result = install_package(config_for(c.target), dir / c.file, job, transports);
    ASSERT_TRUE(result) << result.error().text();
    auto content = testing::read_file(dir / c.file);
    EXPECT_EQ(*result, (SendResult{"mtp", c.destination, content.size()}));
    EXPECT_EQ(console.read(c.storage, c.file), content);
  }
}

TEST_F(InstallRouter, ResponderWithoutTheInstallStorageFailsBeforeAnyUpload) {
  FakeMtpResponder plain;
  plain.add_storage("SD Card");
  plain.add_storage("NAND install");
  ScopedFakeMtp bus(plain);
  auto result = install_package(config_for(InstallTarget::Sd), dir / "game.nsp", job, transports);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "device required: the responder has no 'SD install' storage; use Tinfoil or network install instead");
  EXPECT_EQ(plain.calls(FakeMtpOp::Send), 0u);

  FakeMtpResponder sd_only;
  sd_only.add_storage("SD Card install");
  ScopedFakeMtp other(sd_only);
  result = install_package(config_for(InstallTarget::Nand), dir / "game.nsp", job, transports);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(),
            "device required: the responder has no 'NAND install' storage; use Tinfoil or network install instead");
}

TEST_F(InstallRouter, NoResponderAtAll) {
  ScopedFakeMtp bus(std::vector<FakeMtpResponder>{});
  auto result = install_package(config_for(InstallTarget::Sd), dir / "game.nsp", job, transports);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::DeviceRequired);
}

TEST_F(InstallRouter, SplitPartsStandForTheWholePackage) {
  ScopedFakeMtp bus(console);
  write_file(dir / "game.nsp.00", "part zero");
  auto result = install_package(config_for(InstallTarget::Sd), dir / "game.nsp.00", job, transports);
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(*result, (SendResult{"mtp", "SD install", game.size()}));
  EXPECT_EQ(console.read(sd_install, "game.nsp"), game);
  EXPECT_EQ(console.read(sd_install, "game.nsp.00"), std::nullopt);

  // Only the parts exist: nothing is sent.
  write_file(dir / "other.xci.01", "part one");
  result = install_package(config_for(InstallTarget::Sd), dir / "other.xci.01", job, transports);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "io: No such file or directory (os error 2)");
  EXPECT_EQ(console.calls(FakeMtpOp::Send), 1u);
}

TEST_F(InstallRouter, TinfoilServesThePackageOverUsb) {
  auto& usb_console = usb.add_device();
  start(config_for(InstallTarget::Tinfoil), dir / "game.nsp");
  auto titles = usb_console.read_title_list();
  ASSERT_EQ(titles, std::vector<std::string>{fs::canonical(dir / "game.nsp").string()});
  usb_console.send_range_request(1, titles[0], 0, game.size());
  EXPECT_TRUE(testing::reply_matches(usb_console.read_reply(game.size(), false), 1, game.size(), game));
  usb_console.send_command(0);
  auto result = finish();
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(*result, (SendResult{"tinfoil", "USB install", game.size()}));
}

TEST_F(InstallRouter, TinfoilPackageGoneAfterTheTransferIsAnError) {
  auto& usb_console = usb.add_device();
  start(config_for(InstallTarget::Tinfoil), dir / "game.nsp");
  usb_console.read_title_list();
  fs::remove(dir / "game.nsp");
  usb_console.send_command(0);
  auto result = finish();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "io: No such file or directory (os error 2)");
}

TEST_F(InstallRouter, NetworkServesThePackageToTheActiveHost) {
  Config config = config_for(InstallTarget::Network);
  config.hosts = {Host{"a", "Other", "127.0.0.9"}, Host{"b", "Console", " 127.0.0.1 "}};
  config.active_host = "b";
  start(config, dir / "game.nsp.07");  // a part name stands for the package, whether the part exists or not
  auto urls = lan_console.accept_url_list();
  ASSERT_TRUE(urls);
  ASSERT_EQ(urls->size(), 1u);
  EXPECT_TRUE(urls->front().ends_with("/0/game.nsp")) << urls->front();
  auto reply = testing::http_fetch(urls->front());
  EXPECT_EQ(reply.status, 200) << reply.error;
  EXPECT_TRUE(reply.body == game);
  lan_console.close_link();
  auto result = finish();
  ASSERT_TRUE(result) << result.error().text();
  // The address as stored, spaces and all.
  EXPECT_EQ(*result, (SendResult{"network", " 127.0.0.1 :" + std::to_string(lan_console.port()), game.size()}));
}

TEST_F(InstallRouter, NetworkWithoutAnActiveHostStartsNothing) {
  Config config = config_for(InstallTarget::Network);
  for (std::optional<std::string> active : {std::optional<std::string>{}, std::optional<std::string>{"gone"}}) {
    config.active_host = active;
    config.hosts = {Host{"a", "Console", "127.0.0.1"}};
    auto result = install_package(config, dir / "game.nsp", job, transports);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), "device required: no FTP host is configured; add one on the Devices page");
  }
  EXPECT_FALSE(lan_console.accept_url_list(10ms));
}

// A FIFO that nobody writes would hold a plain open for ever: every target refuses it at once, and a folder
// or a device likewise, before the console hears of anything.
TEST_F(InstallRouter, AnythingButARegularFileIsRefusedOnEveryTarget) {
  ScopedFakeMtp bus(console);
  auto& usb_console = usb.add_device();
  Config network = config_for(InstallTarget::Network);
  network.hosts = {Host{"b", "Console", "127.0.0.1"}};
  network.active_host = "b";
  for (const auto kind : testing::special_files) {
    const std::string kind_name(special_file_name(kind));
    testing::make_special_file(kind, dir / (kind_name + ".nsp"));
    testing::make_special_file(kind, dir / (kind_name + ".nro"));
    for (const Config& config : {config_for(InstallTarget::Sd), config_for(InstallTarget::Nand),
                                 config_for(InstallTarget::Tinfoil), network}) {
      for (const char* extension : {".nsp", ".nro", ".nsp.03"}) {
        const fs::path asked = dir / (kind_name + extension);
        const fs::path package = install_file_name(asked);
        SCOPED_TRACE(kind_name + " " + std::string(install_target_name(config.install_target)) + " " + extension);
        auto result = install_package(config, asked, job, transports);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "invalid data: " + package.string() + " is not a regular file");
      }
    }
  }
  EXPECT_EQ(console.calls(FakeMtpOp::Send), 0u);
  EXPECT_EQ(usb_console.bytes_received(), 0u);
  EXPECT_FALSE(lan_console.accept_url_list(10ms));
}

TEST(InstallFileName, PartsMapToTheirPackage) {
  struct Case {
    fs::path in, out;
  } cases[] = {
      {"/data/game.nsp.03", "/data/game.nsp"},
      {"game.xci.00", "game.xci"},
      {"/data/game.nsp.03/", "/data/game.nsp"},
      {"/data/game.nsp", "/data/game.nsp"},
      {"/data/game.nsp.100", "/data/game.nsp.100"},
      {"/data/game.nsp.3", "/data/game.nsp.3"},
      {"/data/notes.txt.01", "/data/notes.txt.01"},
      {"/", "/"},
      {"", ""},
      {"/data/..", "/data/.."},
  };
  for (const auto& c : cases) EXPECT_EQ(install_file_name(c.in), c.out) << c.in;
}

TEST(ParseInstallTarget, NamesAndAliases) {
  struct Case {
    std::string text;
    std::optional<InstallTarget> target;
    std::string error;
  } cases[] = {
      {"sd", InstallTarget::Sd, ""},
      {"Nand", InstallTarget::Nand, ""},
      {"  USB \t", InstallTarget::Tinfoil, ""},
      {"tinfoil", InstallTarget::Tinfoil, ""},
      {"LAN", InstallTarget::Network, ""},
      {"network", InstallTarget::Network, ""},
      {" FTP ", std::nullopt, "invalid data: unknown install target 'ftp'"},
      {"", std::nullopt, "invalid data: unknown install target ''"},
      {"   ", std::nullopt, "invalid data: unknown install target ''"},
  };
  for (const auto& c : cases) {
    auto got = parse_install_target(c.text);
    if (c.target) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, *c.target) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().text(), c.error);
    }
  }
}

TEST(SendResultJson, KeysInOrder) {
  std::string out;
  write_send_result_json({"network", "10.0.0.2:2000", 4294967296}, out);
  EXPECT_EQ(out, R"({"transport":"network","destination":"10.0.0.2:2000","bytes":4294967296})");
}

}  // namespace
}  // namespace quorvex
