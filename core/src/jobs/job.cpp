#include "quorvex/jobs/job.hpp"

#include <chrono>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorvex {

const char* job_state_name(JobState state) {
  switch (state) {
    case JobState::Running: return "running";
    case JobState::Done: return "done";
    case JobState::Failed: return "failed";
    case JobState::Cancelled: return "cancelled";
  }
  return "running";
}

std::uint64_t unix_now_secs() {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

Job new_running_job(std::uint64_t id, std::string kind, std::string label) {
  Job job;
  job.id = id;
  job.kind = std::move(kind);
  job.label = std::move(label);
  job.started_at = unix_now_secs();
  return job;
}

namespace {

nlohmann::ordered_json job_value(const Job& job) {
  nlohmann::ordered_json o = nlohmann::ordered_json::object();
  o["id"] = job.id;
  o["kind"] = job.kind;
  o["label"] = job.label;
  o["state"] = job_state_name(job.state);
  o["done_bytes"] = job.done_bytes;
  o["total_bytes"] = job.total_bytes;
  o["message"] = job.message;
  o["started_at"] = job.started_at;
  o["finished_at"] = job.finished_at ? nlohmann::ordered_json(*job.finished_at) : nlohmann::ordered_json(nullptr);
  return o;
}

std::string dump(const nlohmann::ordered_json& v, int indent = -1) {
  return v.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::ordered_json jobs_value(const std::vector<Job>& jobs) {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (const auto& job : jobs) arr.push_back(job_value(job));
  return arr;
}

}  // namespace

void write_job_json(const Job& job, std::string& out) { out += dump(job_value(job)); }

void write_jobs_json(const std::vector<Job>& jobs, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (i) out += ',';
    write_job_json(jobs[i], out);
  }
  out += ']';
}

void write_snapshot_jobs_field(const std::vector<Job>& jobs, std::string& out) {
  out += "\"jobs\":";
  write_jobs_json(jobs, out);
}

std::string write_jobs_json_pretty(const std::vector<Job>& jobs) { return dump(jobs_value(jobs), 2); }

}  // namespace quorvex
