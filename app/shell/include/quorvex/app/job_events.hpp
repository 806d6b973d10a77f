#pragma once

// The two events that tell the page about running work.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "quorvex/app/shell_api.hpp"
#include "quorvex/jobs/job.hpp"
#include "quorvex/jobs/job_context.hpp"

namespace quorvex::app {

inline constexpr std::string_view job_progress_event = "job://progress";
inline constexpr std::string_view job_update_event = "job://job";

// "job://progress" with {"done":…,"id":…,"total":…}; a failed emit is dropped.
void emit_job_progress(ShellHandle& shell, std::uint64_t id, std::uint64_t done, std::uint64_t total);
// "job://job" with the whole record; a failed emit is dropped.
void emit_job_update(ShellHandle& shell, const Job& job);

// Paces "job://progress" at what the page can draw: per job at most one event an interval. Figures that
// come sooner are held, only the latest, and go out once the interval is over, or at once when the
// job's work returns (flush), so the last progress of a job always comes before its "job://job".
class ProgressPacer {
 public:
  static constexpr std::chrono::milliseconds default_interval{100};

  explicit ProgressPacer(std::shared_ptr<ShellHandle> shell, std::chrono::milliseconds interval = default_interval);
  ~ProgressPacer();
  ProgressPacer(const ProgressPacer&) = delete;
  ProgressPacer& operator=(const ProgressPacer&) = delete;

  void report(std::uint64_t id, std::uint64_t done, std::uint64_t total);
  // Sends the job's held figures now and forgets the job.
  void flush(std::uint64_t id);

 private:
  using Clock = std::chrono::steady_clock;
  struct Pace {
    Clock::time_point last_sent;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> held;  // done, total
  };
  void send(std::uint64_t id, Pace& pace, std::uint64_t done, std::uint64_t total, Clock::time_point now);
  void run_timer();

  std::shared_ptr<ShellHandle> shell_;
  std::chrono::milliseconds interval_;
  // Held while an event is handed to the shell too, so that no held figures of a job can overtake
  // the ones sent at its flush (and its "job://job" after them).
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::uint64_t, Pace> jobs_;
  bool stopping_ = false;
  std::thread timer_;  // sends held figures when their interval is over
};

// The process-wide progress hook: every report goes through the pacer.
[[nodiscard]] ProgressHook app_progress_hook(std::shared_ptr<ProgressPacer> pacer);

// Event names the shell accepts: letters, digits, '-', '/', ':' and '_', not empty.
[[nodiscard]] bool valid_event_name(std::string_view name);

}  // namespace quorvex::app
