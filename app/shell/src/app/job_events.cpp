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

ProgressHook app_progress_hook(std::shared_ptr<ShellHandle> shell) {
  return [shell = std::move(shell)](std::uint64_t id, std::uint64_t done, std::uint64_t total) {
    if (shell) emit_job_progress(*shell, id, done, total);
  };
}

}  // namespace quorvex::app
