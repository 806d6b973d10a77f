#include "quorvex_testing/progress_recorder.hpp"

namespace quorvex::testing {

ProgressRecorder::ProgressRecorder(const JobContext& ctx, Action on_report)
    : id_(job_id(ctx)), on_report_(std::move(on_report)) {
  set_progress_hook([this](std::uint64_t id, std::uint64_t done, std::uint64_t total) {
    if (id != id_) return;
    reports_.push_back({done, total});
    if (on_report_) on_report_(reports_.back());
  });
}

ProgressRecorder::~ProgressRecorder() { set_progress_hook({}); }

}  // namespace quorvex::testing
