#include "quorvex/jobs/job_context.hpp"

#include <memory>
#include <mutex>

namespace quorvex {
namespace {

std::mutex hook_mutex;  // "hook lock"
std::shared_ptr<const ProgressHook> installed_hook;

}  // namespace

JobContext JobContext::standalone(std::uint64_t id, std::string kind, std::string label) {
  auto slot = std::make_shared<JobSlot>(new_running_job(id, std::move(kind), std::move(label)));
  auto cancel = slot->cancel;
  return JobContext(std::move(slot), std::move(cancel));
}

std::uint64_t job_id(const JobContext& ctx) {
  std::lock_guard lock(ctx.slot()->mutex);
  return ctx.slot()->job.id;
}

void report_progress(const JobContext& ctx, std::uint64_t done, std::uint64_t total) {
  std::uint64_t id;
  {
    std::lock_guard lock(ctx.slot()->mutex);
    ctx.slot()->job.done_bytes = done;
    ctx.slot()->job.total_bytes = total;
    id = ctx.slot()->job.id;
  }
  std::shared_ptr<const ProgressHook> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = installed_hook;
  }
  // Called outside every lock so a slow page cannot hold up the job table.
  if (hook) (*hook)(id, done, total);
}

void set_job_message(const JobContext& ctx, std::string text) {
  std::lock_guard lock(ctx.slot()->mutex);
  ctx.slot()->job.message = std::move(text);
}

Status check_cancelled(const JobContext& ctx) {
  if (ctx.cancel_requested()) return fail(CoreError::cancelled(job_id(ctx)));
  return {};
}

void set_progress_hook(ProgressHook hook) {
  std::shared_ptr<const ProgressHook> next;
  if (hook) next = std::make_shared<const ProgressHook>(std::move(hook));
  std::lock_guard lock(hook_mutex);
  installed_hook.swap(next);
}

}  // namespace quorvex
