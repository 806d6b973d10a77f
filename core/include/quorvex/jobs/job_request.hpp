#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex/jobs/job_manager.hpp"

namespace quorvex {

// A job ready to submit: its kind text, its label and the work that owns everything it needs.
//
// Adding a kind of job takes three pieces, each in the area the work belongs to:
//   1. a record of what the job carries to its thread (copies only: settings, paths, ids);
//   2. its runner, `Status run_..._job(const Record&, const JobContext&)`, one or two calls into
//      the operation that does the work (no progress, message or cancel test of its own);
//   3. a prepare function that checks the arguments without touching files, USB or the network
//      and returns `job_request(kind, label, record, runner)`; a failed check takes no job id.
// The command then answers `submit_app_job(state, prepared)` with the new id.
// job_kinds.hpp holds the kinds of the console and the packages; downloads add theirs alike.
struct JobRequest {
  std::string kind;
  std::string label;
  JobWork work;
};

template <class Record>
using JobRunner = Status (*)(const Record& carried, const JobContext& job);

// Binds a record to its runner: the work owns the record, so later changes never reach the job.
template <class Record>
[[nodiscard]] JobRequest job_request(std::string kind, std::string label, Record carried, JobRunner<Record> runner) {
  return JobRequest{std::move(kind), std::move(label),
                    [carried = std::move(carried), runner](const JobContext& job) { return runner(carried, job); }};
}

// Labels: the file name of a path (trailing "/" and "." passed over; empty for "/", "" or a
// path ending in ".."), and the text after the last "/" (all of it without one).
[[nodiscard]] std::string file_name_label(std::string_view path);
[[nodiscard]] std::string after_last_slash_label(std::string_view path);

}  // namespace quorvex
