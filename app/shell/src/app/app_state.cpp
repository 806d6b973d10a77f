#include "quorvex/app/app_state.hpp"

#include <chrono>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "quorvex/app/job_events.hpp"
#include "quorvex/app/mcp_server_starter.hpp"
#include "quorvex/config/folders.hpp"

namespace quorvex::app {
namespace {

// Far beyond the 50 ms in which a server sees its stop; only a stalled machine takes longer.
constexpr std::chrono::seconds old_server_close_wait{2};

}  // namespace

Config current_config(AppState& state) {
  std::lock_guard lock(state.config_mutex);
  return copy_config(state.config);
}

Result<Config> commit_config(AppState& state, Config config) {
  // The file first: a setting that cannot be saved never takes effect.
  TRY(save_config(config));
  {
    std::lock_guard lock(state.config_mutex);
    state.config = copy_config(config);
  }
  return config;
}

void restart_mcp_server(AppState& state, const Config& config) {
  std::optional<McpServerHandle> old;
  {
    std::lock_guard lock(state.mcp_mutex);
    old = std::exchange(state.mcp, std::nullopt);
  }
  if (old) {
    old->run->stop();
    // It sees the request within 50 ms; until it has closed its socket, a start on the same port (now, or
    // at the next switch) would fail to bind.
    (void)old->run->wait_closed(old_server_close_wait);
  }
  if (!config.mcp_enabled) return;
  auto run = std::make_shared<McpServerRun>();
  if (auto started = start_mcp_server(copy_config(config), config.mcp_port, run); !started) {
    std::string error = started.error().text();
    std::fputs(fmt::format("MCP server: {}\n", error).c_str(), stderr);
    run->ended(std::move(error));
  }
  std::lock_guard lock(state.mcp_mutex);
  state.mcp = McpServerHandle{config.mcp_port, std::move(run)};
}

std::optional<McpServerHandle> mcp_handle(AppState& state) {
  std::lock_guard lock(state.mcp_mutex);
  return state.mcp;
}

McpStatus mcp_status(AppState& state) {
  // "mcp lock" and "config lock" are never held together.
  if (std::optional<McpServerHandle> handle = mcp_handle(state)) {
    std::optional<std::string> failure = handle->run->failure();
    return {!failure, handle->port, std::move(failure)};
  }
  return {false, current_config(state).mcp_port, std::nullopt};
}

JobEndedHook job_end_event(const AppState& state) {
  return [shell = state.shell](const Job& job) {
    if (shell) emit_job_update(*shell, job);
  };
}

std::uint64_t submit_app_job(AppState& state, std::string kind, std::string label, JobWork work) {
  JobWork paced = [work = std::move(work), pacer = state.progress](const JobContext& ctx) -> Status {
    // On the job's thread with no lock held, before the end event: its last progress goes out first,
    // whether the work returns or throws.
    struct FlushAtEnd {
      const std::shared_ptr<ProgressPacer>& pacer;
      const JobContext& ctx;
      ~FlushAtEnd() {
        if (pacer) pacer->flush(job_id(ctx));
      }
    } flush_at_end{pacer, ctx};
    return work(ctx);
  };
  return state.jobs.submit_job(std::move(kind), std::move(label), std::move(paced), job_end_event(state));
}

std::uint64_t submit_app_job(AppState& state, JobRequest request) {
  return submit_app_job(state, std::move(request.kind), std::move(request.label), std::move(request.work));
}

}  // namespace quorvex::app
