#include <latch>

#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex/config/folders.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using testing::AppFixture;

class JobCommands : public AppFixture {
 protected:
  // A job that runs until it is cancelled.
  std::uint64_t start_waiting_job(std::string label) {
    auto started = std::make_shared<std::latch>(1);
    std::uint64_t id = submit_app_job(*state_, "download", std::move(label), [started](const JobContext& ctx) -> Status {
      started->count_down();
      while (!ctx.cancel_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return check_cancelled(ctx);
    });
    started->wait();
    return id;
  }
  std::uint64_t run_job_to_end(Status outcome) {
    std::size_t ends = shell_->events_named("job://job").size();
    std::uint64_t id = submit_app_job(*state_, "split", "s", [outcome](const JobContext&) { return outcome; });
    EXPECT_TRUE(shell_->wait_for("job://job", ends + 1));
    return id;
  }
  JobState state_of(std::uint64_t id) {
    for (auto& job : state_->jobs.list_jobs())
      if (job.id == id) return job.state;
    ADD_FAILURE() << "no job " << id;
    return JobState::Running;
  }
};

TEST_F(JobCommands, JobsListsTheTable) {
  EXPECT_EQ(call_ok("jobs"), json::array());
  std::uint64_t id = run_job_to_end({});
  json listed = call_ok("jobs");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], id);
  EXPECT_EQ(listed[0]["state"], "done");
}

TEST_F(JobCommands, CancelSetsTheFlagOfAnyListedJob) {
  EXPECT_EQ(call_ok("job_cancel", json{{"id", 999}}), false);

  std::uint64_t running = start_waiting_job("r");
  EXPECT_EQ(call_ok("job_cancel", json{{"id", running}}), true);
  ASSERT_TRUE(shell_->wait_for("job://job", 1));
  EXPECT_EQ(state_of(running), JobState::Cancelled);

  // An ended job answers true and keeps its state.
  std::uint64_t failed = run_job_to_end(fail(CoreError::message("no")));
  EXPECT_EQ(call_ok("job_cancel", json{{"id", failed}}), true);
  EXPECT_EQ(state_of(failed), JobState::Failed);
  std::uint64_t done = run_job_to_end({});
  EXPECT_EQ(call_ok("job_cancel", json{{"id", done}}), true);
  EXPECT_EQ(state_of(done), JobState::Done);
  EXPECT_EQ(shell_->events_named("job://job").size(), 3u);
}

TEST_F(JobCommands, ClearKeepsRunningJobsAndRewritesTheFile) {
  (void)run_job_to_end({});
  (void)run_job_to_end(fail(CoreError::message("x")));
  std::uint64_t running = start_waiting_job("r");

  EXPECT_EQ(call_ok("jobs_clear"), nullptr);
  auto listed = state_->jobs.list_jobs();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, running);
  EXPECT_EQ(json::parse(quorvex::testing::read_file(jobs_file_path())), json::array());

  EXPECT_TRUE(state_->jobs.cancel_job(running));
  ASSERT_TRUE(shell_->wait_for("job://job", 3));
}

}  // namespace
}  // namespace quorvex::app
