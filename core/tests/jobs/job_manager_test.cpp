#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "quorvex/jobs/job_manager.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using quorvex::testing::read_file;
using quorvex::testing::TempDir;
using quorvex::testing::write_file;
using namespace std::chrono_literals;

// Collects the end records that jobs hand to their hook.
class Ends {
 public:
  JobEndedHook hook() {
    return [this](const Job& job) {
      std::lock_guard lock(mutex_);
      ended_.push_back(job);
      cv_.notify_all();
    };
  }
  std::vector<Job> wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(cv_.wait_for(lock, 10s, [&] { return ended_.size() >= n; })) << "only " << ended_.size() << " ended";
    return ended_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Job> ended_;
};

// Holds jobs until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return open; });
  }
};

std::string job_text(std::uint64_t id, const char* state, const char* extra = "") {
  return "{\"id\":" + std::to_string(id) + ",\"kind\":\"split\",\"label\":\"l\",\"state\":\"" + state +
         "\",\"done_bytes\":1,\"total_bytes\":2,\"message\":\"m\",\"started_at\":3,\"finished_at\":4" + extra + "}";
}

TEST(JobManager, IdsStartAtOneAndListNewestFirst) {
  JobManager jobs;
  Ends ends;
  for (int i = 0; i < 3; ++i) (void)jobs.submit_job("split", "f", [](const JobContext&) { return Status{}; }, ends.hook());
  ends.wait_for(3);
  auto listed = jobs.list_jobs();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, 3u);
  EXPECT_EQ(listed[2].id, 1u);
}

TEST(JobManager, OutcomesBecomeEndStates) {
  JobManager jobs;
  Ends ends;
  auto ok = jobs.submit_job("install", "a", [](const JobContext& ctx) {
    set_job_message(ctx, "all good");
    report_progress(ctx, 5, 3);
    return Status{};
  }, ends.hook());
  auto failed = jobs.submit_job("install", "b", [](const JobContext& ctx) -> Status {
    set_job_message(ctx, "replaced");
    return fail(CoreError::not_found("x"));
  }, ends.hook());
  auto cancelled = jobs.submit_job("install", "c", [](const JobContext& ctx) -> Status {
    set_job_message(ctx, "kept");
    return fail(CoreError::cancelled(job_id(ctx)));
  }, ends.hook());
  auto thrown = jobs.submit_job("install", "d", [](const JobContext&) -> Status { throw std::runtime_error("boom"); },
                                ends.hook());
  ends.wait_for(4);
  std::map<std::uint64_t, Job> by_id;
  for (auto& j : jobs.list_jobs()) by_id[j.id] = j;
  EXPECT_EQ(by_id[ok].state, JobState::Done);
  EXPECT_EQ(by_id[ok].message, "all good");
  EXPECT_EQ(by_id[ok].done_bytes, 5u);
  EXPECT_EQ(by_id[ok].total_bytes, 3u);
  EXPECT_EQ(by_id[failed].state, JobState::Failed);
  EXPECT_EQ(by_id[failed].message, "not found: x");
  EXPECT_EQ(by_id[cancelled].state, JobState::Cancelled);
  EXPECT_EQ(by_id[cancelled].message, "kept");
  EXPECT_EQ(by_id[thrown].state, JobState::Failed);
  for (auto& [id, job] : by_id) EXPECT_TRUE(job.finished_at.has_value());
}

// Jobs submitted under a hold are listed as running at once but run only once their starts are
// handed over and called; jobs of other threads and after the hold start at once.
TEST(JobStartHold, HeldJobsRunOnlyWhenStarted) {
  JobManager jobs;
  Ends ends;
  std::atomic<int> ran{0};
  auto quick = [&ran](const JobContext&) {
    ++ran;
    return Status{};
  };
  std::function<void()> starts;
  {
    JobStartHold hold;
    (void)jobs.submit_job("split", "held 1", quick, ends.hook());
    {
      JobStartHold inner;
      (void)jobs.submit_job("split", "held 2", quick, ends.hook());
    }  // the inner hold ends first: its job starts, the outer one's stays held
    ends.wait_for(1);
    std::thread([&] { (void)jobs.submit_job("split", "other thread", quick, ends.hook()); }).join();
    ends.wait_for(2);
    std::this_thread::sleep_for(50ms);  // time enough for a quick job that was let go by mistake
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(jobs.list_jobs().back().state, JobState::Running);
    starts = hold.end();
    (void)jobs.submit_job("split", "after the hold", quick, ends.hook());
    ends.wait_for(3);
  }  // ended already: the destructor starts nothing
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ran.load(), 3);
  ASSERT_TRUE(starts);
  starts();
  starts();  // a second call starts nothing again
  EXPECT_EQ(ends.wait_for(4).back().label, "held 1");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ran.load(), 4);
}

TEST(JobStartHold, DroppedHoldStartsItsJobs) {
  JobManager jobs;
  Ends ends;
  {
    JobStartHold hold;
    (void)jobs.submit_job("split", "a", [](const JobContext&) { return Status{}; }, ends.hook());
  }
  EXPECT_EQ(ends.wait_for(1).at(0).state, JobState::Done);
}

TEST(JobManager, CancelSetsFlagAndWorkEndsCancelled) {
  JobManager jobs;
  Ends ends;
  Gate started;
  auto id = jobs.submit_job("upload", "u", [&](const JobContext& ctx) -> Status {
    started.release();
    while (true) {
      TRY(check_cancelled(ctx));
      std::this_thread::sleep_for(1ms);
    }
  }, ends.hook());
  started.wait();
  EXPECT_EQ(jobs.list_jobs()[0].state, JobState::Running);
  EXPECT_FALSE(jobs.list_jobs()[0].finished_at);
  EXPECT_TRUE(jobs.cancel_job(id));
  EXPECT_FALSE(jobs.cancel_job(id + 100));
  auto ended = ends.wait_for(1);
  EXPECT_EQ(ended[0].state, JobState::Cancelled);
  // Cancelling an ended job changes nothing.
  EXPECT_TRUE(jobs.cancel_job(id));
  EXPECT_EQ(jobs.list_jobs()[0].state, JobState::Cancelled);
}

TEST(JobManager, ClearKeepsRunningAndWritesEndedOnly) {
  TempDir dir;
  const auto file = (dir / "sub/jobs.json").string();
  JobManager jobs;
  Ends ends;
  Gate gate;
  (void)jobs.submit_job("split", "a", [](const JobContext&) { return Status{}; }, ends.hook());
  (void)jobs.submit_job("split", "b", [](const JobContext&) { return Status{}; }, ends.hook());
  auto running = jobs.submit_job("split", "c", [&](const JobContext&) {
    gate.wait();
    return Status{};
  }, ends.hook());
  ends.wait_for(2);
  jobs.clear_finished_jobs_to(file);
  auto listed = jobs.list_jobs();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, running);
  EXPECT_EQ(read_file(file), "[]");
  gate.release();
  ends.wait_for(3);
  jobs.clear_finished_jobs_to(file);
  EXPECT_TRUE(jobs.list_jobs().empty());
}

TEST(JobsFile, LoadCases) {
  struct Case {
    std::string text;
    std::vector<std::uint64_t> listed;  // newest first
    std::uint64_t next_id;
  };
  const Case cases[] = {
      {"[" + job_text(3, "done") + "," + job_text(9, "failed") + "]", {9, 3}, 10},
      {"[" + job_text(9, "done") + "," + job_text(3, "done") + "]", {3, 9}, 10},
      {"[" + job_text(4, "done") + "," + job_text(5, "done") + "," + job_text(4, "failed") + "]", {5, 4}, 6},
      {"[" + job_text(2, "running") + "]", {2}, 3},
      {"[[7,\"split\",\"l\",{\"done\":null},1,2,\"m\",3,null]]", {7}, 8},
      {"[" + job_text(3, "done", ",\"extra\":[1]") + "]", {3}, 4},
      {"[{\"id\":3,\"kind\":\"split\",\"label\":\"l\",\"state\":\"done\",\"done_bytes\":1,\"total_bytes\":2,"
       "\"started_at\":3}]",
       {}, 1},
      {"[" + job_text(3, "done", ",\"id\":3") + "]", {}, 1},
      {"[" + job_text(3, "paused") + "]", {}, 1},
      {"[" + job_text(3, "done") + "] x", {}, 1},
      // An id past what the page can name leaves no room to count on: its record is left out, never wrapped.
      {"[" + job_text(3, "done") + "," + job_text(18446744073709551615u, "done") + "]", {3}, 4},
      {"[" + job_text(9007199254740992u, "done") + "]", {}, 1},
      {"[" + job_text(9007199254740991u, "done") + "]", {9007199254740991u}, 9007199254740992u},
      {"{}", {}, 1},
      {"", {}, 1},
      {std::string(100000, '[') + std::string(100000, ']'), {}, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "jobs.json", c.text);
    JobManager jobs;
    jobs.load_jobs_from((dir / "jobs.json").string());
    std::vector<std::uint64_t> ids;
    for (const auto& j : jobs.list_jobs()) ids.push_back(j.id);
    EXPECT_EQ(ids, c.listed) << c.text;
    Ends ends;
    EXPECT_EQ(jobs.submit_job("split", "n", [](const JobContext&) { return Status{}; }, ends.hook()), c.next_id)
        << c.text;
    ends.wait_for(1);
  }
}

TEST(JobsFile, ManyRepeatedKeysAreRefusedQuickly) {
  // Far too many repeats for a reader slower than linear in them to finish within the bound.
  std::string text = "[{";
  for (int i = 0; i < 100000; ++i) text += "\"id\":1,";
  text += "\"id\":1}]";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(jobs_from_json_text(text));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
}

TEST(JobsFile, LoadedRecordsStayAsStoredAndRoundTrip) {
  TempDir dir;
  const auto file = (dir / "jobs.json").string();
  write_file(file, "[" + job_text(2, "running") + "," + job_text(3, "done") + "]");
  JobManager jobs;
  jobs.load_jobs_from(file);
  EXPECT_EQ(jobs.list_jobs()[1].state, JobState::Running);
  EXPECT_TRUE(jobs.cancel_job(2));
  jobs.clear_finished_jobs_to(file);
  // The stored "running" record has ended times, so it is saved; it is never cleared.
  auto reloaded = jobs_from_json_text(read_file(file)).value();
  ASSERT_EQ(reloaded.size(), 1u);
  EXPECT_EQ(reloaded[0], jobs.list_jobs()[0]);
}

TEST(JobWriters, CompactAndPretty) {
  Job job{7, "download", "a\"b", JobState::Running, 1, 2, "", 3, std::nullopt};
  std::string out;
  write_job_json(job, out);
  EXPECT_EQ(out,
            R"({"id":7,"kind":"download","label":"a\"b","state":"running","done_bytes":1,"total_bytes":2,)"
            R"("message":"","started_at":3,"finished_at":null})");
  std::string snap;
  write_snapshot_jobs_field({}, snap);
  EXPECT_EQ(snap, R"("jobs":[])");
  EXPECT_EQ(write_jobs_json_pretty({}), "[]");
  EXPECT_TRUE(write_jobs_json_pretty({job}).starts_with("[\n  {\n    \"id\": 7,\n"));
}

// Many threads submit, cancel, list and clear at once: ids stay unique and increasing, each job ends once.
TEST(JobManager, ConcurrentUse) {
  TempDir dir;
  const auto file = (dir / "jobs.json").string();
  JobManager jobs;
  std::mutex mutex;
  std::map<std::uint64_t, int> end_count;
  std::atomic<int> ended{0};
  JobEndedHook hook = [&](const Job& job) {
    std::lock_guard lock(mutex);
    ++end_count[job.id];
    ++ended;
  };
  constexpr int threads = 4, per_thread = 50;
  std::vector<std::thread> workers;
  std::vector<std::vector<std::uint64_t>> ids(threads);
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) {
        auto id = jobs.submit_job("split", "x", [](const JobContext& ctx) -> Status {
          for (int k = 0; k < 20; ++k) {
            report_progress(ctx, k, 20);
            TRY(check_cancelled(ctx));
            std::this_thread::yield();
          }
          return {};
        }, hook);
        ids[t].push_back(id);
        if (i % 3 == 0) jobs.cancel_job(id);
        if (i % 10 == 0) (void)jobs.list_jobs();
        if (i % 17 == 0) jobs.clear_finished_jobs_to(file);
      }
    });
  }
  for (auto& w : workers) w.join();
  for (int spin = 0; ended < threads * per_thread && spin < 1000; ++spin) std::this_thread::sleep_for(10ms);
  std::set<std::uint64_t> all;
  for (const auto& per : ids) {
    for (std::size_t i = 1; i < per.size(); ++i) EXPECT_LT(per[i - 1], per[i]);
    all.insert(per.begin(), per.end());
  }
  EXPECT_EQ(all.size(), std::size_t{threads * per_thread});
  std::lock_guard lock(mutex);
  EXPECT_EQ(end_count.size(), all.size());
  for (const auto& [id, n] : end_count) EXPECT_EQ(n, 1) << id;
}

}  // namespace
}  // namespace quorvex
