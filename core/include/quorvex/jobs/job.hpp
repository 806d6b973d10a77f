#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvex {

enum class JobState : std::uint8_t { Running = 0, Done = 1, Failed = 2, Cancelled = 3 };

[[nodiscard]] const char* job_state_name(JobState state);

struct Job {
  std::uint64_t id = 0;
  std::string kind;
  std::string label;
  JobState state = JobState::Running;
  std::uint64_t done_bytes = 0;
  std::uint64_t total_bytes = 0;
  std::string message;
  std::uint64_t started_at = 0;
  std::optional<std::uint64_t> finished_at;

  bool operator==(const Job&) const = default;
};

[[nodiscard]] std::uint64_t unix_now_secs();

// A running job that starts now.
[[nodiscard]] Job new_running_job(std::uint64_t id, std::string kind, std::string label);

// Compact writers.
void write_job_json(const Job& job, std::string& out);
void write_jobs_json(const std::vector<Job>& jobs, std::string& out);
// "jobs":[...] as a member of the snapshot object.
void write_snapshot_jobs_field(const std::vector<Job>& jobs, std::string& out);
// jobs.json layout: two-space indent, "[]" when empty.
[[nodiscard]] std::string write_jobs_json_pretty(const std::vector<Job>& jobs);

}  // namespace quorvex
