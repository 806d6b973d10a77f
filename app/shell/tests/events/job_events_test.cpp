#include "quorvex/app/job_events.hpp"

#include <latch>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using testing::AppFixture;
using testing::RecordingShell;

TEST(JobEvents, ProgressPayloadListsItsKeysSorted) {
  RecordingShell shell;
  emit_job_progress(shell, 7, 0, 0);
  emit_job_progress(shell, 18446744073709551615ULL, 1048576, 4194304);
  auto events = shell.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "job://progress");
  EXPECT_EQ(events[0].payload, R"({"done":0,"id":7,"total":0})");
  EXPECT_EQ(events[1].payload, R"({"done":1048576,"id":18446744073709551615,"total":4194304})");
}

TEST(JobEvents, UpdatePayloadIsTheWholeJob) {
  RecordingShell shell;
  Job job{3, "install", "a \"b\".nsp", JobState::Failed, 10, 20, "io: gone", 100, 105};
  emit_job_update(shell, job);
  auto events = shell.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "job://job");
  EXPECT_EQ(events[0].payload,
            R"({"id":3,"kind":"install","label":"a \"b\".nsp","state":"failed","done_bytes":10,"total_bytes":20,)"
            R"("message":"io: gone","started_at":100,"finished_at":105})");
}

TEST(JobEvents, EventNamesAreChecked) {
  EXPECT_TRUE(valid_event_name("job://progress"));
  EXPECT_TRUE(valid_event_name("job://job"));
  EXPECT_FALSE(valid_event_name(""));
  EXPECT_FALSE(valid_event_name("job progress"));
  EXPECT_FALSE(valid_event_name("job.progress"));
}

// Progress payloads of a recording, in arrival order.
std::vector<json> progress_payloads(const RecordingShell& shell) {
  std::vector<json> out;
  for (auto& e : shell.events_named("job://progress")) out.push_back(json::parse(e.payload));
  return out;
}

TEST(ProgressPacer, SendsAtOnceThenHoldsTheLatestUntilTheIntervalIsOver) {
  auto shell = std::make_shared<RecordingShell>();
  ProgressPacer pacer(shell, std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  pacer.report(1, 0, 1000);
  pacer.report(2, 0, 50);  // another job has a pace of its own
  for (std::uint64_t done = 1; done <= 1000; ++done) pacer.report(1, done, 1000);
  // Well within the interval, only the first report of each job is out.
  if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
    EXPECT_EQ(progress_payloads(*shell).size(), 2u);
  }
  // The held figures come without any further report: the latest only.
  ASSERT_TRUE(shell->wait_for("job://progress", 3, std::chrono::seconds(5)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  auto sent = progress_payloads(*shell);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], json({{"done", 0}, {"id", 1}, {"total", 1000}}));
  EXPECT_EQ(sent[1], json({{"done", 0}, {"id", 2}, {"total", 50}}));
  EXPECT_EQ(sent[2], json({{"done", 1000}, {"id", 1}, {"total", 1000}}));
}

TEST(ProgressPacer, FlushSendsTheHeldFiguresNowAndOnlyThem) {
  auto shell = std::make_shared<RecordingShell>();
  ProgressPacer pacer(shell, std::chrono::seconds(30));
  pacer.flush(9);  // nothing reported: nothing sent
  pacer.report(9, 1, 4);
  pacer.flush(9);  // the first report went out at once: nothing held
  EXPECT_EQ(progress_payloads(*shell).size(), 1u);
  pacer.report(9, 2, 4);  // forgotten at the flush: a fresh start goes at once
  pacer.report(9, 3, 4);
  pacer.report(9, 4, 4);
  pacer.flush(9);
  auto sent = progress_payloads(*shell);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1]["done"], 2);
  EXPECT_EQ(sent[2]["done"], 4);
}

class JobEventsFlow : public AppFixture {
 protected:
  // Progress events of one job, in arrival order.
  std::vector<json> progress_of(std::uint64_t id) {
    std::vector<json> out;
    for (auto& e : shell_->events_named("job://progress")) {
      json p = json::parse(e.payload);
      if (p["id"] == id) out.push_back(p);
    }
    return out;
  }
};

TEST_F(JobEventsFlow, ADoneJobSendsItsProgressThenOneEndEvent) {
  std::uint64_t id = submit_app_job(*state_, "install", "a.nsp", [](const JobContext& ctx) -> Status {
    set_job_message(ctx, "uploading a.nsp to /");
    report_progress(ctx, 0, 100);
    report_progress(ctx, 100, 100);
    return {};
  });
  ASSERT_TRUE(shell_->wait_for("job://job", 1));
  auto progress = progress_of(id);
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[1], json({{"done", 100}, {"id", id}, {"total", 100}}));

  auto ends = shell_->events_named("job://job");
  ASSERT_EQ(ends.size(), 1u);
  json job = json::parse(ends[0].payload);
  EXPECT_EQ(job["id"], id);
  EXPECT_EQ(job["state"], "done");
  EXPECT_EQ(job["message"], "uploading a.nsp to /");
  EXPECT_EQ(job["done_bytes"], 100);
  EXPECT_TRUE(job["finished_at"].is_number());
  // The end event is the last word about the job.
  EXPECT_EQ(shell_->events().back().name, "job://job");
}

TEST_F(JobEventsFlow, AJobReportingFastSendsAFewEventsAndItsLastFiguresBeforeItsEnd) {
  constexpr std::uint64_t total = 4096ULL << 20;
  std::uint64_t id = submit_app_job(*state_, "split", "big.nsp", [](const JobContext& ctx) -> Status {
    // One report a MiB, as a split does, as fast as the loop goes, then a short pause and a throw.
    for (std::uint64_t done = 0; done <= total; done += 1ULL << 20) report_progress(ctx, done, total);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    report_progress(ctx, total - 1, total);
    throw std::runtime_error("disk gone");
  });
  ASSERT_TRUE(shell_->wait_for("job://job", 1));
  auto progress = progress_of(id);
  ASSERT_GE(progress.size(), 2u);
  EXPECT_LT(progress.size(), 200u);  // not 4,098
  EXPECT_EQ(progress.back(), json({{"done", total - 1}, {"id", id}, {"total", total}}));
  auto events = shell_->events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2].name, "job://progress");
  EXPECT_EQ(events.back().name, "job://job");
  EXPECT_EQ(json::parse(events.back().payload)["state"], "failed");
}

TEST_F(JobEventsFlow, AFailedJobCarriesItsErrorText) {
  (void)submit_app_job(*state_, "split", "b.xci",
                 [](const JobContext&) -> Status { return fail(CoreError::invalid_data("split size must be greater than zero")); });
  ASSERT_TRUE(shell_->wait_for("job://job", 1));
  json job = json::parse(shell_->events_named("job://job").at(0).payload);
  EXPECT_EQ(job["state"], "failed");
  EXPECT_EQ(job["message"], "invalid data: split size must be greater than zero");
  EXPECT_TRUE(job["finished_at"].is_number());
}

TEST_F(JobEventsFlow, ACancelledJobKeepsItsMessage) {
  std::latch started(1);
  std::uint64_t id = submit_app_job(*state_, "download", "c.nsp", [&](const JobContext& ctx) -> Status {
    set_job_message(ctx, "downloading (single connection; install aria2c for speed)");
    started.count_down();
    while (!ctx.cancel_requested()) std::this_thread::yield();
    return check_cancelled(ctx);
  });
  started.wait();
  EXPECT_TRUE(state_->jobs.cancel_job(id));
  ASSERT_TRUE(shell_->wait_for("job://job", 1));
  json job = json::parse(shell_->events_named("job://job").at(0).payload);
  EXPECT_EQ(job["state"], "cancelled");
  EXPECT_EQ(job["message"], "downloading (single connection; install aria2c for speed)");
}

TEST_F(JobEventsFlow, SubmittingSendsNothing) {
  std::latch release(1);
  std::latch started(1);
  (void)submit_app_job(*state_, "merge", "d.nsp", [&](const JobContext&) -> Status {
    started.count_down();
    release.wait();
    return {};
  });
  started.wait();
  EXPECT_TRUE(shell_->events().empty());
  release.count_down();
  ASSERT_TRUE(shell_->wait_for("job://job", 1));
}

TEST_F(JobEventsFlow, ManyJobsEachSendExactlyOneEndEvent) {
  constexpr int count = 16;
  for (int i = 0; i < count; ++i)
    (void)submit_app_job(*state_, "install", "x", [i](const JobContext& ctx) -> Status {
      report_progress(ctx, 1, 1);
      if (i % 2) return fail(CoreError::message("odd"));
      return {};
    });
  ASSERT_TRUE(shell_->wait_for("job://job", count));
  std::set<std::uint64_t> ids;
  for (auto& e : shell_->events_named("job://job")) ids.insert(json::parse(e.payload)["id"].get<std::uint64_t>());
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
}

TEST_F(JobEventsFlow, ToolWorkReportsWithIdZeroAndNeverEnds) {
  JobContext ctx = JobContext::standalone(0);
  report_progress(ctx, 5, 10);
  auto events = shell_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, R"({"done":5,"id":0,"total":10})");
}

class ThrowingShell : public ShellHandle {
 public:
  void emit_event(std::string_view, std::string) override { throw std::runtime_error("window gone"); }
};

TEST(JobEventsWithoutWindow, AFailingEmitDoesNotStopTheJob) {
  quorvex::testing::TempDir tmp;
  quorvex::testing::ScopedEnv data("XDG_DATA_HOME", tmp.path().string());
  auto state = setup_app(std::make_shared<ThrowingShell>());
  std::uint64_t id = submit_app_job(*state, "install", "a", [](const JobContext& ctx) -> Status {
    report_progress(ctx, 1, 2);
    return {};
  });
  for (int i = 0; i < 1000; ++i) {
    auto jobs = state->jobs.list_jobs();
    if (!jobs.empty() && jobs[0].id == id && jobs[0].state == JobState::Done) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  FAIL() << "job did not end";
}

}  // namespace
}  // namespace quorvex::app
