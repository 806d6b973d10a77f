#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "quorvex/jobs/job_context.hpp"

namespace quorvex::testing {

// Installs the process-wide progress hook for its lifetime and records one job's reports. `on_report` runs
// on the reporting thread after each report is recorded, so a test can act mid-operation (cancel, remove a
// file) at a precise point.
class ProgressRecorder {
 public:
  struct Report {
    std::uint64_t done;
    std::uint64_t total;
    bool operator==(const Report&) const = default;
  };
  using Action = std::function<void(const Report&)>;

  explicit ProgressRecorder(const JobContext& ctx, Action on_report = {});
  ~ProgressRecorder();
  ProgressRecorder(const ProgressRecorder&) = delete;
  ProgressRecorder& operator=(const ProgressRecorder&) = delete;

  [[nodiscard]] const std::vector<Report>& reports() const { return reports_; }

 private:
  std::uint64_t id_;
  Action on_report_;
  std::vector<Report> reports_;
};

}  // namespace quorvex::testing
