#include "quorvex/app/job_events.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorvex::app {
namespace {

// A failing window must never take a job thread down with it.
void emit_quietly(ShellHandle& shell, std::string_view name, std::string payload) {
  if (!valid_event_name(name)) return;
  try {
    shell.emit_event(name, std::move(payload));
  } catch (...) {
  }
}

}  // namespace

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void emit_job_progress(ShellHandle& shell, std::uint64_t id, std::uint64_t done, std::uint64_t total) {
  std::string payload;
  try {
    // A sorted map: the text always reads done, id, total.
    nlohmann::json map = {{"id", id}, {"done", done}, {"total", total}};
    payload = map.dump();
  } catch (...) {
    return;
  }
  emit_quietly(shell, job_progress_event, std::move(payload));
}

void emit_job_update(ShellHandle& shell, const Job& job) {
  std::string payload;
  try {
    write_job_json(job, payload);
  } catch (...) {
    return;
  }
  emit_quietly(shell, job_update_event, std::move(payload));
}

ProgressPacer::ProgressPacer(std::shared_ptr<ShellHandle> shell, std::chrono::milliseconds interval)
    : shell_(std::move(shell)), interval_(interval), timer_([this] { run_timer(); }) {}

ProgressPacer::~ProgressPacer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  timer_.join();
}

void ProgressPacer::send(std::uint64_t id, Pace& pace, std::uint64_t done, std::uint64_t total,
                         Clock::time_point now) {
  pace.last_sent = now;
  pace.held.reset();
  if (shell_) emit_job_progress(*shell_, id, done, total);
}

void ProgressPacer::report(std::uint64_t id, std::uint64_t done, std::uint64_t total) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  auto [it, first] = jobs_.try_emplace(id);
  Pace& pace = it->second;
  if (first || now - pace.last_sent >= interval_) {
    send(id, pace, done, total, now);
    return;
  }
  const bool timer_idle = !pace.held;
  pace.held.emplace(done, total);
  if (timer_idle) wake_.notify_one();
}

void ProgressPacer::flush(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return;
  if (auto held = it->second.held) send(id, it->second, held->first, held->second, Clock::now());
  jobs_.erase(it);
}

void ProgressPacer::run_timer() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    std::optional<Clock::time_point> due;
    for (const auto& [id, pace] : jobs_) {
      if (pace.held && (!due || pace.last_sent + interval_ < *due)) due = pace.last_sent + interval_;
    }
    if (!due) {
      wake_.wait(lock);
      continue;
    }
    wake_.wait_until(lock, *due);
    const auto now = Clock::now();
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      Pace& pace = it->second;
      if (pace.held && now - pace.last_sent >= interval_) send(it->first, pace, pace.held->first, pace.held->second, now);
      // Work outside the job list is never flushed: forget what has been quiet for an interval.
      if (!pace.held && now - pace.last_sent >= interval_) {
        it = jobs_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

ProgressHook app_progress_hook(std::shared_ptr<ProgressPacer> pacer) {
  return [pacer = std::move(pacer)](std::uint64_t id, std::uint64_t done, std::uint64_t total) {
    if (pacer) pacer->report(id, done, total);
  };
}

}  // namespace quorvex::app
