/*
 * Tests install_over_lan against a fake console on loopback. The fixture runs the install on an
 * async thread while the test plays the console: it accepts the URL list, fetches the files over
 * HTTP, sends bytes on the link or closes it, and then collects the returned Status. The
 * JobContext is shared by both threads: the test cancels through it and copies its Job record
 * under the slot mutex. The options shorten the time-outs so that silence and cancel cases end in
 * well under a second. TearDown cancels and waits, so no install outlives its fixture.
 */
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/netinstall/lan_install.hpp"
#include "quorvex_testing/fake_lan_console.hpp"
#include "quorvex_testing/http_fetch.hpp"
#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeLanConsole;
using testing::http_fetch;
using testing::pattern_bytes;

class LanInstall : public ::testing::Test {
 protected:
  LanInstall() {
    // The PC's address in the URLs is loopback, so nothing here reaches the LAN.
    options.local_address = "127.0.0.1";
    options.server.bind_address = "127.0.0.1";
    options.server.request_timeout = 2s;
    // A short read time-out keeps each blocking read on the link brief, so cancellation and the
    // silence limit are checked between reads rather than only when a byte arrives.
    options.link_read_timeout = 100ms;
  }

  // Cancelling first ends an install still running after an ASSERT has returned early, so the wait
  // cannot block. valid() is false once finish() has called get(), so only an install not yet
  // collected is waited for.
  void TearDown() override {
    job.request_cancel();
    if (install.valid()) install.wait();
  }

  void start(std::vector<fs::path> paths, std::string address = "127.0.0.1") {
    // paths and address are captured by value because the thread runs after start() returns.
    // console, job and options are reached through this and live in the fixture, which TearDown
    // keeps alive until the install ends.
    install = std::async(std::launch::async, [this, paths, address] {
      return install_over_lan(paths, address, console.port(), job, options);
    });
  }

  // A hung install becomes a test failure plus a cancel instead of a stuck test. get() still
  // blocks until the install returns, so this relies on the install honouring the cancel.
  Status finish() {
    if (install.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "the install did not end";
      job.request_cancel();
    }
    return install.get();
  }

  // The install thread updates the Job while the test reads it, so the record is copied under the
  // slot's mutex instead of being returned by reference.
  Job record() {
    std::lock_guard lock(job.slot()->mutex);
    return job.slot()->job;
  }

  testing::TempDir dir;
  FakeLanConsole console;
  // Job id 9 is the number that appears in the cancellation text checked in
  // CancelWhileTheLinkIsSilent.
  JobContext job = JobContext::standalone(9, "install", "game one.nsp");
  LanInstallOptions options;
  std::future<Status> install;
};

TEST_F(LanInstall, ConsoleFetchesTheFilesAndClosesTheLink) {
  // 3 MiB + 5 bytes, so the 1 MiB range fetched below lies well inside the file and the total is
  // not a whole number of MiB.
  std::string game = pattern_bytes(3 * 1048576 + 5, 1);
  std::string other = pattern_bytes(1000, 2);
  testing::write_file(dir / "game one.nsp", game);
  testing::write_file(dir / "b.xci", other);
  // The console address has surrounding spaces. The progress message below shows it trimmed to
  // 127.0.0.1.
  start({dir / "game one.nsp", dir / "b.xci"}, "  127.0.0.1 ");

  auto urls = console.accept_url_list();
  ASSERT_TRUE(urls);
  ASSERT_EQ(urls->size(), 2u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match((*urls)[0], m, std::regex(R"(http://127\.0\.0\.1:(\d+)/0/game%20one\.nsp)")))
      << (*urls)[0];
  std::string port = m[1];
  EXPECT_EQ((*urls)[1], "http://127.0.0.1:" + port + "/1/b.xci");
  EXPECT_EQ(record().message, "sending 2 URL(s) to 127.0.0.1:" + std::to_string(console.port()));

  // An installer sends HEAD first, then ranged GETs.
  auto head = http_fetch((*urls)[0], testing::head_only());
  EXPECT_EQ(head.status, 200) << head.error;
  EXPECT_NE(head.head.find("Content-Length: " + std::to_string(game.size()) + "\r\n"), std::string::npos);
  EXPECT_EQ(head.body_bytes, 0u);
  auto whole = http_fetch((*urls)[0]);
  EXPECT_EQ(whole.status, 200) << whole.error;
  EXPECT_TRUE(whole.body == game);
  // The range is inclusive: 100 to 1048675 is 1048675 - 100 + 1 = 1048576 bytes, answered with 206
  // Partial Content.
  auto ranged = http_fetch((*urls)[0], testing::ranged("100-1048675"));
  EXPECT_EQ(ranged.status, 206) << ranged.error;
  EXPECT_TRUE(ranged.body == game.substr(100, 1048576));
  // An open-ended range runs to the end of the file: bytes 900 to 999 of the 1000-byte file.
  auto tail = http_fetch((*urls)[1], testing::ranged("900-"));
  EXPECT_EQ(tail.status, 206);
  EXPECT_EQ(tail.body, other.substr(900));
  // Another machine (here another loopback address) gets nothing.
  EXPECT_EQ(testing::raw_http_exchange(static_cast<std::uint16_t>(std::stoi(port)), "GET /0/x HTTP/1.1\r\n\r\n",
                                       "127.0.0.2"),
            "");

  console.close_link();
  ASSERT_TRUE(finish());
  // On success, progress ends at 1 of 1 rather than being counted in file bytes.
  EXPECT_EQ(record().done_bytes, 1u);
  EXPECT_EQ(record().total_bytes, 1u);
  // The server went with the install.
  EXPECT_EQ(http_fetch((*urls)[1]).status, 0);
}

TEST_F(LanInstall, CancelWhileTheLinkIsSilent) {
  testing::write_file(dir / "game.nsp", "x");
  options.link_read_timeout = 2s;  // as installed: a cancel is noticed within one read
  start({dir / "game.nsp"});
  auto urls = console.accept_url_list();
  ASSERT_TRUE(urls);
  // Most likely inside a read by now; the bound below holds either way.
  std::this_thread::sleep_for(300ms);
  auto cancelled_at = std::chrono::steady_clock::now();
  job.request_cancel();
  auto status = finish();
  // The 2500 ms bound is one 2 s read time-out plus margin. It shows the cancel is noticed at the
  // end of the current read, not after some longer wait.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 2500ms);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "job 9 was cancelled");
  // An http_fetch status of 0 means no HTTP reply at all: the file server stopped when the
  // cancelled install returned.
  EXPECT_EQ(http_fetch((*urls)[0]).status, 0);
}

TEST_F(LanInstall, SilenceBeyondTheLimitFails) {
  testing::write_file(dir / "game.nsp", "x");
  options.link_read_timeout = 20ms;
  // The console accepts the URL list and then sends nothing. After a few 20 ms reads the silence
  // exceeds 50 ms, and the install fails with its own message rather than waiting for a close.
  options.link_silence_limit = 50ms;
  start({dir / "game.nsp"});
  ASSERT_TRUE(console.accept_url_list());
  auto status = finish();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().text(), "console stopped answering the install");
}

TEST_F(LanInstall, BytesFromTheConsoleKeepTheLinkAlive) {
  testing::write_file(dir / "game.nsp", "x");
  options.link_read_timeout = 100ms;
  options.link_silence_limit = 250ms;
  start({dir / "game.nsp"});
  ASSERT_TRUE(console.accept_url_list());
  // 30 sends 20 ms apart take about 600 ms, more than twice the 250 ms limit. The install only
  // survives if each received byte restarts the silence count.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(console.send_on_link("."));
    std::this_thread::sleep_for(20ms);  // the console's pace, well inside one read time-out
  }
  console.close_link();
  EXPECT_TRUE(finish());
}

TEST_F(LanInstall, DownloadsOnASilentLinkKeepTheInstallAlive) {
  const std::string game = pattern_bytes(1048576, 4);
  testing::write_file(dir / "game.nsp", game);
  // The limit leaves room for a loaded machine to be late between two fetches.
  options.link_read_timeout = 100ms;
  options.link_silence_limit = 1s;
  start({dir / "game.nsp"});
  auto urls = console.accept_url_list();
  ASSERT_TRUE(urls);
  // As installers do: not a byte on the link, the package fetched a range at a time, for far longer
  // than the silence limit.
  constexpr std::uint64_t piece = 65536;
  const auto until = std::chrono::steady_clock::now() + 4s;
  // 1048576 is a multiple of 65536, so offsets cycle through 16 ranges that each lie fully inside
  // the file, then wrap to 0. Four seconds of fetches is four times the 1 s silence limit, so HTTP
  // activity must count as the link being alive.
  for (std::uint64_t offset = 0; std::chrono::steady_clock::now() < until; offset = (offset + piece) % game.size()) {
    auto reply = http_fetch((*urls)[0], testing::ranged(std::to_string(offset) + "-" + std::to_string(offset + piece - 1)));
    ASSERT_EQ(reply.status, 206) << reply.error;
    ASSERT_TRUE(reply.body == game.substr(offset, piece));
    std::this_thread::sleep_for(100ms);
  }
  console.close_link();
  EXPECT_TRUE(finish());
}

TEST_F(LanInstall, FailuresBeforeTheWait) {
  testing::write_file(dir / "game.nsp", "x");
  // Called on the test thread without start(), because each of these cases must fail before the
  // install waits on the console.
  auto fails_with = [&](std::vector<fs::path> paths, std::string address, const std::string& text) {
    auto status = install_over_lan(paths, address, console.port(), job, options);
    ASSERT_FALSE(status) << address;
    EXPECT_EQ(status.error().text(), text);
  };
  fails_with({}, "127.0.0.1", "invalid data: no files selected");
  for (const auto kind : testing::special_files) {
    const fs::path odd = dir / (std::string(special_file_name(kind)) + ".nsp");
    testing::make_special_file(kind, odd);
    // The regular file comes first in the list, so the error shows that every path is checked, not
    // just the first.
    fails_with({dir / "game.nsp", odd}, "127.0.0.1", "invalid data: " + odd.string() + " is not a regular file");
  }
  // None of the failures above reached the console: no URL list arrives.
  EXPECT_FALSE(console.accept_url_list(10ms));
  // An address of only whitespace counts as unset, matching the trimming seen in the first test.
  fails_with({dir / "game.nsp"}, " \t ", "device required: console address is not set");
  // With the fake console no longer listening, connect is refused, and the error carries the
  // address, port and the system's message.
  console.stop_listening();
  fails_with({dir / "game.nsp"}, "127.0.0.1",
             "connect 127.0.0.1:" + std::to_string(console.port()) + ": Connection refused (os error 111)");
}

}  // namespace
}  // namespace quorvex
