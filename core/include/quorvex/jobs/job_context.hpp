#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job.hpp"

namespace quorvex {

// One job's record behind its own lock, with the cancel flag it shares with its context.
struct JobSlot {
  explicit JobSlot(Job j) : job(std::move(j)) {}

  std::mutex mutex;
  Job job;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// What running work is given: progress, status line and the cancel test. Copies share the job.
class JobContext {
 public:
  JobContext(std::shared_ptr<JobSlot> slot, std::shared_ptr<std::atomic<bool>> cancel)
      : slot_(std::move(slot)), cancel_(std::move(cancel)) {}

  // A context around a record of its own, outside every job table (the MCP tools).
  static JobContext standalone(std::uint64_t id, std::string kind = {}, std::string label = {});

  [[nodiscard]] const std::shared_ptr<JobSlot>& slot() const { return slot_; }
  [[nodiscard]] bool cancel_requested() const { return cancel_->load(); }
  [[nodiscard]] const std::shared_ptr<std::atomic<bool>>& cancel_flag() const { return cancel_; }
  void request_cancel() const { cancel_->store(true); }

 private:
  std::shared_ptr<JobSlot> slot_;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

[[nodiscard]] std::uint64_t job_id(const JobContext& ctx);
void report_progress(const JobContext& ctx, std::uint64_t done, std::uint64_t total);
void set_job_message(const JobContext& ctx, std::string text);
[[nodiscard]] Status check_cancelled(const JobContext& ctx);

using ProgressHook = std::function<void(std::uint64_t id, std::uint64_t done, std::uint64_t total)>;
// Replaces the process-wide hook; an empty function removes it.
void set_progress_hook(ProgressHook hook);

// Progress callback for transfers: records (sent, total) and answers false (stop) once cancelled.
class JobProgressCallback {
 public:
  JobProgressCallback(const JobContext& ctx, std::uint64_t total) : ctx_(&ctx), total_(total) {}
  bool operator()(std::uint64_t sent) const {
    report_progress(*ctx_, sent, total_);
    return !ctx_->cancel_requested();
  }

 private:
  const JobContext* ctx_;
  std::uint64_t total_;
};

[[nodiscard]] inline JobProgressCallback job_progress_callback(const JobContext& ctx, std::uint64_t total) {
  return {ctx, total};
}

}  // namespace quorvex
