#include "quorvex/jobs/job_manager.hpp"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/json_read.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/core/fd.hpp"

namespace quorvex {
namespace {

namespace jr = json_read;
constexpr std::size_t max_saved_jobs = 50;
// The page reads ids as JavaScript numbers, exact only up to 2^53 - 1; a stored id above that is damage,
// and counting on from it would soon run out of ids.
constexpr std::uint64_t largest_loaded_job_id = (std::uint64_t{1} << 53) - 1;

constexpr std::array<std::string_view, 9> job_keys = {"id",          "kind",    "label",      "state",      "done_bytes",
                                                      "total_bytes", "message", "started_at", "finished_at"};
constexpr std::array<std::string_view, 4> state_names = {"running", "done", "failed", "cancelled"};

template <class J>
Result<JobState> read_state(const J& v) {
  auto by_name = [](const std::string& name) -> Result<JobState> {
    for (std::size_t i = 0; i < state_names.size(); ++i)
      if (name == state_names[i]) return static_cast<JobState>(i);
    return fail(CoreError::json("unknown variant `" + name + "`"));
  };
  if (v.is_string()) return by_name(v.template get<std::string>());
  if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) return by_name(v.begin().key());
  return fail(jr::invalid_type(v, "string or map"));
}

template <class J>
Result<Job> read_job(const J& v) {
  Job job;
  auto field = [&job](std::size_t index, const J& value) -> Status {
    switch (index) {
      case 0: job.id = TRY(jr::read_u64(value)); break;
      case 1: job.kind = TRY(jr::read_string(value)); break;
      case 2: job.label = TRY(jr::read_string(value)); break;
      case 3: job.state = TRY(read_state(value)); break;
      case 4: job.done_bytes = TRY(jr::read_u64(value)); break;
      case 5: job.total_bytes = TRY(jr::read_u64(value)); break;
      case 6: job.message = TRY(jr::read_string(value)); break;
      case 7: job.started_at = TRY(jr::read_u64(value)); break;
      case 8:
        if (value.is_null())
          job.finished_at.reset();
        else
          job.finished_at = TRY(jr::read_u64(value));
        break;
    }
    return {};
  };
  if (v.is_object()) {
    std::array<bool, job_keys.size()> seen{};
    TRY(jr::read_object_fields(v, std::span<const std::string_view>(job_keys), std::span<bool>(seen), field));
    for (std::size_t i = 0; i + 1 < job_keys.size(); ++i)
      if (!seen[i]) return fail(CoreError::json("missing field `" + std::string(job_keys[i]) + "`"));
    return job;
  }
  if (v.is_array()) {
    if (v.size() < job_keys.size() - 1) return fail(jr::invalid_length(v.size(), "struct Job with 9 elements"));
    if (v.size() > job_keys.size()) return fail(jr::invalid_length(v.size(), "fewer elements in array"));
    for (std::size_t i = 0; i < v.size(); ++i) TRY(field(i, v[i]));
    return job;
  }
  return fail(jr::invalid_type(v, "struct Job"));
}

}  // namespace

std::optional<std::vector<Job>> jobs_from_json_text(std::string_view text) {
  auto value = jr::parse_keeping_duplicates(text);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<Job> jobs;
  for (const auto& element : *value) {
    auto job = read_job(element);
    if (!job) return std::nullopt;
    jobs.push_back(std::move(*job));
  }
  return jobs;
}

void JobManager::load_jobs() { load_jobs_from(jobs_file_path()); }

void JobManager::load_jobs_from(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::ostringstream ss;
  ss << in.rdbuf();
  auto jobs = jobs_from_json_text(ss.str());
  if (!jobs) return;

  std::lock_guard order_lock(order_mutex_);
  std::lock_guard slots_lock(slots_mutex_);
  std::uint64_t largest = 0;
  for (auto& job : *jobs) {
    const std::uint64_t id = job.id;
    if (id > largest_loaded_job_id) continue;
    largest = std::max(largest, id);
    slots_[id] = std::make_shared<JobSlot>(std::move(job));
    if (std::find(order_.begin(), order_.end(), id) == order_.end()) order_.push_back(id);
  }
  std::uint64_t current = next_id_.load();
  while (current < largest && !next_id_.compare_exchange_weak(current, largest)) {
  }
}

void finish_job(JobSlot& slot, const Status& outcome, const JobEndedHook& on_end) {
  std::lock_guard lock(slot.mutex);
  if (outcome) {
    slot.job.state = JobState::Done;
  } else if (outcome.error().is_cancelled()) {
    slot.job.state = JobState::Cancelled;
  } else {
    slot.job.state = JobState::Failed;
    slot.job.message = core_error_text(outcome.error());
  }
  slot.job.finished_at = unix_now_secs();
  if (on_end) on_end(slot.job);
}

std::uint64_t JobManager::submit_job(std::string kind, std::string label, JobWork work, JobEndedHook on_end) {
  std::uint64_t last = next_id_.load();
  do {
    // Never wraps to 0 and on into ids already handed out.
    if (last == std::numeric_limits<std::uint64_t>::max()) {
      std::fputs("job ids are exhausted\n", stderr);
      std::abort();
    }
  } while (!next_id_.compare_exchange_weak(last, last + 1));
  const std::uint64_t id = last + 1;
  auto slot = std::make_shared<JobSlot>(new_running_job(id, std::move(kind), std::move(label)));
  {
    std::lock_guard lock(slots_mutex_);
    slots_[id] = slot;
  }
  {
    std::lock_guard lock(order_mutex_);
    order_.push_back(id);
  }
  std::shared_ptr<std::atomic<bool>> cancel;
  {
    std::lock_guard lock(slot->mutex);
    cancel = slot->cancel;
  }
  try {
    std::thread([slot, cancel, work = std::move(work), on_end = std::move(on_end)]() mutable {
      Status outcome;
      {
        JobContext ctx(slot, cancel);
        try {
          outcome = work(ctx);
        } catch (const std::exception& e) {
          // A failing job must end as failed, never take the process down.
          outcome = fail(CoreError::message(e.what()));
        } catch (...) {
          outcome = fail(CoreError::message("job failed"));
        }
      }
      finish_job(*slot, outcome, on_end);
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
  return id;
}

std::vector<Job> JobManager::list_jobs() const {
  std::lock_guard order_lock(order_mutex_);
  std::lock_guard slots_lock(slots_mutex_);
  std::vector<Job> jobs;
  jobs.reserve(order_.size());
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    auto found = slots_.find(*it);
    if (found == slots_.end()) continue;
    std::lock_guard lock(found->second->mutex);
    jobs.push_back(found->second->job);
  }
  return jobs;
}

bool JobManager::cancel_job(std::uint64_t id) {
  std::lock_guard slots_lock(slots_mutex_);
  auto found = slots_.find(id);
  if (found == slots_.end()) return false;
  std::lock_guard lock(found->second->mutex);
  found->second->cancel->store(true);
  return true;
}

std::vector<Job> JobManager::jobs_to_save() const {
  std::vector<Job> listed = list_jobs();
  std::vector<Job> ended;
  // Oldest first: the reverse of the listing.
  for (auto it = listed.rbegin(); it != listed.rend() && ended.size() < max_saved_jobs; ++it)
    if (it->state != JobState::Running || it->finished_at) ended.push_back(std::move(*it));
  return ended;
}

void JobManager::clear_finished_jobs() { clear_finished_jobs_to(jobs_file_path()); }

void JobManager::clear_finished_jobs_to(const std::string& path) {
  {
    std::lock_guard order_lock(order_mutex_);
    std::lock_guard slots_lock(slots_mutex_);
    std::erase_if(order_, [this](std::uint64_t id) {
      auto found = slots_.find(id);
      if (found != slots_.end()) {
        // Our own reference: erasing may drop the last one while its lock is held.
        std::shared_ptr<JobSlot> slot = found->second;
        std::lock_guard lock(slot->mutex);
        if (slot->job.state == JobState::Running) return false;
        slots_.erase(found);
      }
      return true;
    });
  }
  const std::string text = write_jobs_json_pretty(jobs_to_save());
  std::filesystem::path file(path);
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd) (void)write_all(fd.get(), text);
}

}  // namespace quorvex
