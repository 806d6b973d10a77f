#include <array>
#include <chrono>
#include <functional>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/tinfoil/usb_console.hpp"
#include "quorvex/tinfoil/usb_install.hpp"
#include "quorvex_testing/fake_usb_console.hpp"
#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeUsbBus;
using testing::FakeUsbConsole;
using testing::pattern_bytes;
using testing::reply_matches;
using testing::SpecialFile;
using testing::TempDir;
using testing::write_file;

class TinfoilExchange : public ::testing::Test {
 protected:
  void TearDown() override {
    // Never leave the PC's side waiting on a console that a failed test abandoned.
    job.request_cancel();
    if (exchange.valid()) exchange.wait();
  }

  fs::path make_file(const std::string& name, std::size_t size, unsigned seed = 1) {
    fs::path path = dir / name;
    write_file(path, pattern_bytes(size, seed));
    return path;
  }

  void start(std::vector<fs::path> paths) {
    exchange = std::async(std::launch::async, [this, paths] { return install_from_usb(bus, paths, job); });
  }

  Status finish() {
    if (exchange.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the exchange did not end";
      job.request_cancel();
    }
    return exchange.get();
  }

  Job record() {
    std::lock_guard lock(job.slot()->mutex);
    return job.slot()->job;
  }

  // The installer reports a range after its last write, so the console may see the bytes first.
  std::uint64_t done_bytes_once_at_least(std::uint64_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::uint64_t done = record().done_bytes;
    while (done < expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      done = record().done_bytes;
    }
    return done;
  }

  // Asks for a range, reads the reply and checks it against the file.
  void expect_range(std::uint32_t command, const std::string& title, const std::string& content, std::uint64_t offset,
                    std::uint64_t size) {
    console.send_range_request(command, title, offset, size);
    std::uint64_t count = std::min<std::uint64_t>(size, content.size() - offset);
    auto reply = console.read_reply(count, command == 2);
    EXPECT_TRUE(reply_matches(reply, command, size, std::string_view(content).substr(offset, count)))
        << "command " << command << " offset " << offset << " size " << size;
  }

  void expect_released() {
    EXPECT_EQ(console.open_endpoints(), 0);
    EXPECT_EQ(console.claimed_interfaces(), 0);
    EXPECT_EQ(console.open_devices(), 0);
  }

  TempDir dir;
  FakeUsbBus bus;
  FakeUsbConsole& console = bus.add_device();
  JobContext job = JobContext::standalone(7, "install", "game.nsp");
  std::future<Status> exchange;
};

TEST_F(TinfoilExchange, ExitRightAfterTheTitleList) {
  fs::path a = make_file("a.nsp", 1000);
  fs::path b = make_file("sub/b.xci", 2500);
  start({a, dir / "sub" / ".." / "sub" / "b.xci"});
  auto titles = console.read_title_list();
  EXPECT_EQ(titles, (std::vector<std::string>{fs::canonical(a).string(), fs::canonical(b).string()}));
  console.send_command(0);
  ASSERT_TRUE(finish());
  Job job_record = record();
  EXPECT_EQ(job_record.done_bytes, 3500u);
  EXPECT_EQ(job_record.total_bytes, 3500u);
  EXPECT_EQ(job_record.message, "sending the title list");
  expect_released();
}

TEST_F(TinfoilExchange, ServesPlainAndPaddedRangesByteForByte) {
  std::string content = pattern_bytes(2 * 1048576 + 0xFF000 + 12345, 9);
  fs::path path = dir / "game.nsp";
  write_file(path, content);
  start({path});
  auto title = console.read_title_list().at(0);
  struct Case {
    std::uint32_t command;
    std::uint64_t offset, size;
  } cases[] = {
      {1, 0, content.size()},       // several 1 MiB chunks and a short one
      {2, 0, content.size()},       // zero block before every chunk of 0xFF000
      {1, 1048576, 1048576},        // exactly one chunk
      {2, 100, 0xFF000},            // exactly one padded chunk
      {2, 5, 0xFF000 + 1},          // one padded chunk and one byte
      {1, content.size() - 1, 1},   // the last byte
  };
  std::uint64_t sent = 0;
  for (const auto& c : cases) {
    expect_range(c.command, title, content, c.offset, c.size);
    sent += c.size;
    const std::uint64_t expected = std::min<std::uint64_t>(sent, content.size());
    EXPECT_EQ(done_bytes_once_at_least(expected), expected);
  }
  console.send_command(0);
  ASSERT_TRUE(finish());
  EXPECT_EQ(record().done_bytes, content.size());
}

TEST_F(TinfoilExchange, JunkHeadersAndUnknownCommandsGetNoAnswer) {
  std::string content = pattern_bytes(4000, 2);
  fs::path path = dir / "game.nsp";
  write_file(path, content);
  start({path});
  auto title = console.read_title_list().at(0);
  console.send(std::string(32, 'J'));
  console.send_command(1, "TUL0");  // a range command under the wrong magic
  console.send("");                 // a zero-length packet
  console.send_command(3);
  console.send_command(0xFFFFFFFF);
  EXPECT_TRUE(console.stays_quiet());
  expect_range(1, title, content, 10, 100);
  EXPECT_EQ(record().message, "serving game.nsp at 10+100");
  console.send_command(0);
  ASSERT_TRUE(finish());
}

TEST_F(TinfoilExchange, RangePastTheEndSendsWhatThereIs) {
  std::string content = pattern_bytes(1500, 3);
  fs::path path = dir / "game.nsp";
  write_file(path, content);
  start({path});
  auto title = console.read_title_list().at(0);
  expect_range(1, title, content, 1000, 5000);  // header says 5000, 500 bytes follow
  // Size 0 at a valid offset: the header alone.
  console.send_range_request(2, title, 20, 0);
  auto reply = console.read_reply(0, true);
  EXPECT_TRUE(reply_matches(reply, 2, 0, ""));
  EXPECT_TRUE(console.stays_quiet());
  EXPECT_EQ(record().done_bytes, 500u);  // data bytes sent, not asked for
  // The offset at the end fails after the header went out, even for size 0.
  console.send_range_request(1, title, 1500, 0);
  auto header = console.next_write();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->size, 32u);
  auto status = finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "invalid data: console asked for offset 1500 past the 1500 byte file");
  EXPECT_TRUE(console.stays_quiet());
  expect_released();
}

TEST_F(TinfoilExchange, NamesMustMatchATitleExactly) {
  fs::path path = make_file("Game.nsp", 100);
  for (std::string suffix : {"", "\n"}) {
    SCOPED_TRACE(suffix);
    start({path});
    auto title = console.read_title_list().at(0);
    std::string asked = suffix.empty() ? fs::canonical(dir.path()).string() + "/game.nsp" : title + suffix;
    console.send_range_request(1, asked, 0, 10);
    auto status = finish();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind(), ErrorKind::NotFound);
    EXPECT_EQ(status.error().text(), "not found: console asked for unknown file " + asked);
    EXPECT_TRUE(console.stays_quiet(10ms));
  }
}

// A FIFO that nobody writes would hold a plain open for ever: the install must end at once.
TEST_F(TinfoilExchange, AFileSwappedForAFifoIsRefusedWhenTheConsoleAsksForIt) {
  fs::path path = make_file("game.nsp", 100);
  start({path});
  auto title = console.read_title_list().at(0);
  fs::remove(path);
  testing::make_special_file(SpecialFile::Fifo, path);
  console.send_range_request(1, title, 0, 10);
  auto status = finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "invalid data: " + path.string() + " is not a regular file");
  expect_released();
}

TEST_F(TinfoilExchange, NameThatIsNotUtf8Fails) {
  start({make_file("game.nsp", 100)});
  console.read_title_list();
  console.send_range_request(1, "/tmp/\xff\xfe.nsp", 0, 10);
  auto status = finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "invalid data: title name is not UTF-8");
}

TEST_F(TinfoilExchange, FileWithANonUtf8NameIsListedAndServedUnderItsLossyTitle) {
  std::string content = pattern_bytes(300, 4);
  fs::path path = dir / "bad\xffname.nsp";
  write_file(path, content);
  start({path});
  auto title = console.read_title_list().at(0);
  EXPECT_EQ(title, fs::canonical(dir.path()).string() + "/bad\xEF\xBF\xBDname.nsp");
  expect_range(1, title, content, 0, 300);
  EXPECT_EQ(record().message, "serving bad\xEF\xBF\xBDname.nsp at 0+300");
  console.send_command(0);
  ASSERT_TRUE(finish());
}

TEST_F(TinfoilExchange, DuplicatesAreListedTwiceButCountedOnce) {
  fs::path a = make_file("a.nsp", 700);
  fs::path missing = "no/such/file.nsp";
  start({a, dir / "." / "a.nsp", missing});
  auto titles = console.read_title_list();
  EXPECT_EQ(titles, (std::vector<std::string>{fs::canonical(a).string(), fs::canonical(a).string(), missing.string()}));
  ASSERT_TRUE(console.wait_until_reading());
  EXPECT_EQ(record().total_bytes, 700u);
  // A file that is not there fails when asked for.
  console.send_range_request(1, missing.string(), 0, 10);
  auto status = finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "io: No such file or directory (os error 2)");
}

TEST_F(TinfoilExchange, HeadersArrivingInOneTransferAndLongNamesAreRead) {
  std::string content = pattern_bytes(5000, 5);
  fs::path path = dir / std::string(250, 'a') / std::string(250, 'b') / std::string(250, 'c') / "game.nsp";
  write_file(path, content);
  start({path});
  auto title = console.read_title_list().at(0);
  ASSERT_GT(title.size(), 512u);
  // Command header, range header and name in a single transfer, twice in a row.
  std::string request;
  for (int i = 0; i < 2; ++i) {
    std::string piece = "TUC0";
    piece += std::string(4, '\0');
    piece += std::string("\x01\0\0\0", 4);
    piece.resize(32, '\0');
    std::string range(32, '\0');
    range[0] = 100;                                  // size
    range[8] = static_cast<char>(i * 7);             // offset
    range[16] = static_cast<char>(title.size() & 0xff);
    range[17] = static_cast<char>(title.size() >> 8);  // name_len
    request += piece + range + title;
  }
  console.send(request);
  for (int i = 0; i < 2; ++i) {
    auto reply = console.read_reply(100, false);
    EXPECT_TRUE(reply_matches(reply, 1, 100, std::string_view(content).substr(i * 7, 100)));
  }
  console.send_command(0);
  ASSERT_TRUE(finish());
}

TEST_F(TinfoilExchange, BytesOfATransferThatTimedOutStayInTheStream) {
  std::string content = pattern_bytes(3000, 10);
  fs::path path = dir / "game.nsp";
  write_file(path, content);
  start({path});
  auto title = console.read_title_list().at(0);
  // The command header comes in a transfer that ends by time-out; dropping it would read the
  // range header as the next command header and leave the console without its answer.
  std::string command = "TUC0";
  command += std::string(4, '\0');
  command += std::string("\x01\0\0\0", 4);
  command.resize(32, '\0');
  console.send_then_time_out(command);
  std::string range(32, '\0');
  range[0] = 50;                                      // size
  range[8] = 20;                                      // offset
  range[16] = static_cast<char>(title.size() & 0xff);
  range[17] = static_cast<char>(title.size() >> 8);  // name_len
  console.send(range);
  console.send(title);
  EXPECT_TRUE(reply_matches(console.read_reply(50, false), 1, 50, std::string_view(content).substr(20, 50)));
  console.send_command(0);
  ASSERT_TRUE(finish());
}

TEST_F(TinfoilExchange, CancelWhileTheConsoleIsSilent) {
  start({make_file("game.nsp", 100)});
  console.read_title_list();
  ASSERT_TRUE(console.wait_until_reading());
  auto cancelled_at = std::chrono::steady_clock::now();
  job.request_cancel();
  auto status = finish();
  auto took = std::chrono::steady_clock::now() - cancelled_at;
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().is_cancelled());
  EXPECT_EQ(status.error().text(), "job 7 was cancelled");
  EXPECT_LT(took, 1500ms);
  expect_released();
}

TEST_F(TinfoilExchange, CancelWhileTheConsoleTakesNoData) {
  constexpr std::size_t size = 3 * 1048576;
  start({make_file("game.nsp", size, 9)});
  auto title = console.read_title_list().at(0);
  console.stall_writes(true);
  console.send_range_request(1, title, 0, size);
  ASSERT_TRUE(console.wait_until_write_stalls());
  auto cancelled_at = std::chrono::steady_clock::now();
  job.request_cancel();
  auto status = finish();
  // Far inside the 30 s that bound a write.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 1500ms);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "job 7 was cancelled");
  expect_released();
}

TEST_F(TinfoilExchange, DisconnectDuringARead) {
  start({make_file("game.nsp", 100)});
  console.read_title_list();
  ASSERT_TRUE(console.wait_until_reading());
  console.disconnect();
  auto status = finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "console disconnected");
  expect_released();
}

TEST_F(TinfoilExchange, DisconnectDuringAWrite) {
  std::string content = pattern_bytes(3 * 1048576, 6);
  fs::path path = dir / "game.nsp";
  write_file(path, content);
  start({path});
  auto title = console.read_title_list().at(0);
  console.disconnect_at_write(3);  // the header and one chunk get through
  console.send_range_request(1, title, 0, content.size());
  auto status = finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "USB write: device disconnected");
  expect_released();
}

TEST(TinfoilOpening, FailuresBeforeTheExchange) {
  struct Case {
    std::string name;
    std::function<void(FakeUsbBus&)> setup;
    std::string text;
  } cases[] = {
      {"no console", [](FakeUsbBus& bus) { bus.add_device(0x057E, 0x201D); },
       "device required: no console in Tinfoil USB install mode; open the installer and pick USB"},
      {"enumeration",
       [](FakeUsbBus& bus) { bus.enumeration_error = UsbError{UsbFault::Failed, "/sys/bus/usb/devices/ not found (errno 2)"}; },
       "USB enumeration: /sys/bus/usb/devices/ not found (errno 2)"},
      {"open", [](FakeUsbBus& bus) { bus.add_device().open_error = UsbError{UsbFault::Failed, "permission denied (errno 13)"}; },
       "USB open: permission denied (errno 13)"},
      {"claim", [](FakeUsbBus& bus) { bus.add_device().claim_error = UsbError{UsbFault::Failed, "interface is busy (errno 16)"}; },
       "USB claim: interface is busy (errno 16)"},
      {"no descriptor", [](FakeUsbBus& bus) { bus.add_device().has_interface = false; }, "no interface descriptor"},
      {"no interface 0", [](FakeUsbBus& bus) { bus.add_device().interface.number = 1; },
       "USB claim: interface not found (errno 2)"},
      {"no pair", [](FakeUsbBus& bus) { bus.add_device().interface.endpoints = {{0x81, UsbTransferType::Bulk, 512}}; },
       "console has no bulk endpoint pair"},
      {"interrupt in",
       [](FakeUsbBus& bus) {
         bus.add_device().interface.endpoints = {{0x01, UsbTransferType::Bulk, 512}, {0x82, UsbTransferType::Interrupt, 64}};
       },
       "USB in endpoint: incorrect endpoint type"},
      {"isochronous out",
       [](FakeUsbBus& bus) {
         bus.add_device().interface.endpoints = {{0x02, UsbTransferType::Isochronous, 64}, {0x81, UsbTransferType::Bulk, 512}};
       },
       "USB out endpoint: incorrect endpoint type"},
  };
  TempDir dir;
  write_file(dir / "game.nsp", "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUsbBus bus;
    c.setup(bus);
    auto job = JobContext::standalone(1);
    auto status = install_from_usb(bus, {dir / "game.nsp"}, job);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), c.text);
  }
  FakeUsbBus bus;
  auto& console = bus.add_device();
  auto job = JobContext::standalone(1);
  auto status = install_from_usb(bus, {}, job);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "invalid data: no files selected");
  EXPECT_EQ(console.open_devices(), 0);
}

TEST(TinfoilOpening, FilesThatAreNoRegularFilesAreRefusedBeforeTheConsoleIsOpened) {
  TempDir dir;
  write_file(dir / "game.nsp", "x");
  for (const SpecialFile kind : testing::special_files) {
    SCOPED_TRACE(std::string(special_file_name(kind)));
    const fs::path odd = dir / (std::string(special_file_name(kind)) + ".nsp");
    testing::make_special_file(kind, odd);
    FakeUsbBus bus;
    auto& console = bus.add_device();
    auto status = install_from_usb(bus, {dir / "game.nsp", odd}, JobContext::standalone(1));
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().text(), "invalid data: " + odd.string() + " is not a regular file");
    EXPECT_EQ(console.bytes_received(), 0U);
    EXPECT_EQ(console.open_devices(), 0);
  }
}

TEST(TinfoilOpening, LastEndpointOfEachDirectionIsUsed) {
  TempDir dir;
  write_file(dir / "game.nsp", "x");
  FakeUsbBus bus;
  auto& console = bus.add_device();
  // The interrupt endpoint comes first and is passed over for the later bulk one.
  console.interface.endpoints = {{0x83, UsbTransferType::Interrupt, 64}, {0x01, UsbTransferType::Bulk, 512},
                                 {0x81, UsbTransferType::Bulk, 512}};
  auto job = JobContext::standalone(1);
  auto result = std::async(std::launch::async, [&] { return install_from_usb(bus, {dir / "game.nsp"}, job); });
  EXPECT_EQ(console.read_title_list().size(), 1u);
  console.send_command(0);
  EXPECT_TRUE(result.get());
}

TEST(FindUsbConsole, FirstConsoleInEnumerationOrder) {
  FakeUsbBus bus;
  EXPECT_EQ(find_usb_console(bus), std::nullopt);
  bus.add_device(0x057E, 0x201D, "MTP responder", "A");
  bus.add_device(0x1234, 0x3000, "other", "B");
  EXPECT_EQ(find_usb_console(bus), std::nullopt);
  bus.add_device(0x057E, 0x3000, std::nullopt, std::nullopt);
  bus.add_device(0x057E, 0x3000, "Second", "S2");
  EXPECT_EQ(find_usb_console(bus), (UsbConsole{"Nintendo Switch", ""}));
  bus.enumeration_error = UsbError{UsbFault::Failed, "failed to open /sys/bus/usb/devices/ (errno 5)"};
  EXPECT_EQ(find_usb_console(bus), std::nullopt);
}

TEST(FindUsbConsole, SystemBusNeverFails) {
  // Whatever this machine has attached, the answer is a value, never an error.
  auto console = find_usb_console();
  if (console) {
    EXPECT_FALSE(console->product.empty());
  }
}

TEST(ParseRangeHeader, FieldsAreLittleEndianInOrder) {
  std::array<std::uint8_t, 32> header{};
  for (int i = 0; i < 8; ++i) {
    header[i] = static_cast<std::uint8_t>(0x10 + i);
    header[8 + i] = static_cast<std::uint8_t>(0x20 + i);
    header[16 + i] = static_cast<std::uint8_t>(0x30 + i);
    header[24 + i] = 0xEE;  // not examined
  }
  EXPECT_EQ(parse_range_header(header),
            (RangeRequest{0x1716151413121110, 0x2726252423222120, 0x3736353433323130}));
}

}  // namespace
}  // namespace quorvex
