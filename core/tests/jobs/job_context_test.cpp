#include <mutex>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/jobs/job_context.hpp"

namespace quorvex {
namespace {

using Report = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;

struct HookRecorder {
  std::mutex mutex;
  std::vector<Report> reports;
  ProgressHook hook() {
    return [this](std::uint64_t id, std::uint64_t done, std::uint64_t total) {
      std::lock_guard lock(mutex);
      reports.emplace_back(id, done, total);
    };
  }
};

class JobContextTest : public ::testing::Test {
 protected:
  void TearDown() override { set_progress_hook({}); }
};

TEST_F(JobContextTest, ReportsStoreValuesAsTheyComeAndReachTheHook) {
  auto ctx = JobContext::standalone(42);
  report_progress(ctx, 1, 1);  // no hook: only the record changes
  EXPECT_EQ(ctx.slot()->job.done_bytes, 1u);

  HookRecorder first, second;
  set_progress_hook(first.hook());
  report_progress(ctx, 5, 3);
  EXPECT_EQ(ctx.slot()->job.done_bytes, 5u);
  EXPECT_EQ(ctx.slot()->job.total_bytes, 3u);
  set_progress_hook(second.hook());
  report_progress(ctx, 2, 0);
  EXPECT_EQ(first.reports, (std::vector<Report>{{42, 5, 3}}));
  EXPECT_EQ(second.reports, (std::vector<Report>{{42, 2, 0}}));
}

TEST_F(JobContextTest, CancelTestAndMessages) {
  auto ctx = JobContext::standalone(9);
  EXPECT_TRUE(check_cancelled(ctx));
  set_job_message(ctx, "one");
  set_job_message(ctx, "");
  EXPECT_EQ(ctx.slot()->job.message, "");
  JobContext copy = ctx;
  copy.request_cancel();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(check_cancelled(ctx).error().text(), "job 9 was cancelled");
}

TEST_F(JobContextTest, ProgressCallbackStopsOnFirstReportAfterCancel) {
  auto ctx = JobContext::standalone(3);
  auto callback = job_progress_callback(ctx, 100);
  EXPECT_TRUE(callback(10));
  ctx.request_cancel();
  EXPECT_FALSE(callback(20));
  EXPECT_EQ(ctx.slot()->job.done_bytes, 20u);
  EXPECT_EQ(ctx.slot()->job.total_bytes, 100u);
}

}  // namespace
}  // namespace quorvex
