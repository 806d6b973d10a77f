#pragma once

// The two events that tell the page about running work.

#include <cstdint>
#include <memory>
#include <string_view>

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

// The process-wide progress hook: every report becomes one "job://progress".
[[nodiscard]] ProgressHook app_progress_hook(std::shared_ptr<ShellHandle> shell);

// Event names the shell accepts: letters, digits, '-', '/', ':' and '_', not empty.
[[nodiscard]] bool valid_event_name(std::string_view name);

}  // namespace quorvex::app
