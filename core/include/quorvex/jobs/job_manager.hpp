#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <string>
#include <unordered_map>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex {

// Called once per job at its end, with the slot lock held; must take no lock of the table.
using JobEndedHook = std::function<void(const Job& job)>;
// The work of one job: any success value is dropped.
using JobWork = std::function<Status(const JobContext& ctx)>;

// While one lives on a thread, the jobs submitted on that thread record their running state at once
// but start their threads only when it ends: a command's answer can then be sent on before any
// event of the jobs it started. Scoped: end holds in the reverse order they began, on their thread.
class JobStartHold {
 public:
  JobStartHold();
  JobStartHold(const JobStartHold&) = delete;
  JobStartHold& operator=(const JobStartHold&) = delete;
  // Starts whatever is still held.
  ~JobStartHold();

  // Stops holding on this thread and hands over the held starts, in submit order (empty when none).
  [[nodiscard]] std::function<void()> end();

 private:
  friend class JobManager;
  JobStartHold* outer_ = nullptr;
  bool holding_ = true;
  std::vector<std::function<void()>> starts_;
};

class JobManager {
 public:
  JobManager() = default;
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;

  // Fills the table from jobs.json (at `path`, default jobs_file_path()); any error loads nothing.
  void load_jobs();
  void load_jobs_from(const std::string& path);

  // Records a running job and starts its detached thread (once the thread's JobStartHold ends, if
  // one is held); `on_end` receives the finished record.
  [[nodiscard]] std::uint64_t submit_job(std::string kind, std::string label, JobWork work, JobEndedHook on_end = {});

  // Newest first.
  [[nodiscard]] std::vector<Job> list_jobs() const;
  bool cancel_job(std::uint64_t id);
  // Removes every job that is not running, then rewrites jobs.json.
  void clear_finished_jobs();
  void clear_finished_jobs_to(const std::string& path);

  // The records jobs.json would hold now (ended, oldest first, at most 50).
  [[nodiscard]] std::vector<Job> jobs_to_save() const;

 private:
  mutable std::mutex order_mutex_;  // "order lock"
  std::vector<std::uint64_t> order_;
  std::atomic<std::uint64_t> next_id_{0};
  mutable std::mutex slots_mutex_;  // "slots lock"
  std::unordered_map<std::uint64_t, std::shared_ptr<JobSlot>> slots_;
};

// The finish step: the outcome becomes the job's end state; `on_end` gets a copy under the slot lock.
void finish_job(JobSlot& slot, const Status& outcome, const JobEndedHook& on_end);

// Reads a jobs.json text; any error gives nullopt.
[[nodiscard]] std::optional<std::vector<Job>> jobs_from_json_text(std::string_view text);

}  // namespace quorvex
