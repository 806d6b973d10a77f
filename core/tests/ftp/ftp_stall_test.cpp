#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "ftp_test_support.hpp"
#include "quorvex/ftp/ftp_upload.hpp"
#include "quorvex/jobs/job_manager.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A real server frozen (SIGSTOP) in the middle of an upload, as a console that falls asleep: the upload
// must neither hang nor keep a cancel waiting.
class StalledUpload : public ftp_test::ServedFolderTest {
 protected:
  StalledUpload() {
    // Sparse: a big file that costs no disk, so the server is still receiving when it is frozen.
    const fs::path big = local_ / "big.nro";
    testing::write_file(big, "");
    fs::resize_file(big, std::uint64_t{4} << 30);
  }
  ~StalledUpload() override { server_->resume(); }

  // Freezes the server once it has stored a few megabytes of the file.
  void freeze_mid_upload() {
    const fs::path stored = served_ / "switch" / "big.nro";
    const auto give_up = Clock::now() + 60s;
    std::error_code ec;
    while (Clock::now() < give_up) {
      auto size = fs::file_size(stored, ec);
      if (!ec && size >= (std::uint64_t{4} << 20)) {
        server_->pause();
        // Let the socket buffers between us fill, so the upload waits in a send.
        std::this_thread::sleep_for(500ms);
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
    FAIL() << "the server never stored 4 MiB";
  }

  Host host() const { return ftp_test::loopback_host(server_->port()); }
};

TEST_F(StalledUpload, CancelEndsTheJobCancelledWithinASecond) {
  JobManager jobs;
  std::mutex mutex;
  std::condition_variable ended_cv;
  std::optional<Job> ended;
  const auto id = jobs.submit_job(
      "homebrew", "big.nro",
      [&](const JobContext& ctx) -> Status {
        TRY(ftp_upload(host(), local_ / "big.nro", "/switch", 0, ctx));
        return {};
      },
      [&](const Job& job) {
        std::lock_guard lock(mutex);
        ended = job;
        ended_cv.notify_all();
      });
  freeze_mid_upload();

  const auto cancelled_at = Clock::now();
  ASSERT_TRUE(jobs.cancel_job(id));
  std::unique_lock lock(mutex);
  // The job uses this test's state: it must be over before the test returns, whatever happened.
  ended_cv.wait(lock, [&] { return ended.has_value(); });
  // About a second; far below the 20 s of the stall time-out.
  EXPECT_LT(Clock::now() - cancelled_at, 3s);
  EXPECT_EQ(ended->state, JobState::Cancelled);
}

TEST_F(StalledUpload, WithoutACancelTheStallTimeOutEndsTheUpload) {
  JobContext job = JobContext::standalone(12);
  FtpTimeouts timeouts;
  timeouts.data = 1s;
  auto upload = std::async(std::launch::async,
                           [&] { return ftp_upload(host(), local_ / "big.nro", "/switch", 0, job, timeouts); });
  freeze_mid_upload();
  if (HasFatalFailure()) job.request_cancel();
  const auto frozen_at = Clock::now();
  if (upload.wait_for(60s) != std::future_status::ready) {
    job.request_cancel();
    FAIL() << "the upload hung on the frozen server";
  }
  auto result = upload.get();
  // Well below the 20 s a real stall limit would take, with room for a loaded machine.
  EXPECT_LT(Clock::now() - frozen_at, 15s);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "ftp: write /switch/big.nro: Connection timed out (os error 110)");
}

}  // namespace
}  // namespace quorvex
