#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "quorvex/app/job_events.hpp"
#include "quorvex/app/shell_api.hpp"
#include "quorvex/config/config.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/install/install_package.hpp"
#include "quorvex/jobs/job_manager.hpp"
#include "quorvex/jobs/job_request.hpp"
#include "quorvex/mcp/mcp_listener.hpp"

namespace quorvex::app {

// The MCP server started last: its port, and what it shares with its thread (the stop request, its end).
struct McpServerHandle {
  std::uint16_t port = 0;
  std::shared_ptr<McpServerRun> run;
};

// Whether the tool server serves, on which port, and why not when it was started and does not.
struct McpStatus {
  bool serving = false;
  std::uint16_t port = 0;
  std::optional<std::string> failure;
};

// The one application state, built by setup_app and kept by the window for the life of the process.
// Read the settings only through current_config and change them only through commit_config.
struct AppState {
  AppState(std::shared_ptr<ShellHandle> shell_handle, Config loaded)
      : config(std::move(loaded)), shell(std::move(shell_handle)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  JobManager jobs;

  std::mutex config_mutex;  // "config lock"
  Config config;
  // What reading config.json at start did not read; set before the first command, and dropped by the
  // first save of the Settings page, which writes every key. Only commands, one at a time, touch it.
  std::optional<ConfigLoadReport> config_load;

  std::mutex mcp_mutex;  // "mcp lock"
  std::optional<McpServerHandle> mcp;

  // Events to the page; job ends are emitted through it.
  std::shared_ptr<ShellHandle> shell;
  // Paces the progress events; a job's held figures go out when its work returns.
  std::shared_ptr<ProgressPacer> progress;

  // Where install jobs reach the console: the attached hardware, unless a test points them at
  // fakes on loopback before its first command.
  InstallTransports install_transports;
};

// A complete copy of the settings in force.
[[nodiscard]] Config current_config(AppState& state);
// Saves config.json first; memory changes only when the save succeeded. Answers the saved settings.
[[nodiscard]] Result<Config> commit_config(AppState& state, Config config);
// Stops the running server (if any) and lets its port go, then starts and records a new one when
// config.mcp_enabled. A port that cannot be bound is told on standard error and recorded as the failure.
void restart_mcp_server(AppState& state, const Config& config);
// The MCP server handle now recorded.
[[nodiscard]] std::optional<McpServerHandle> mcp_handle(AppState& state);
// The recorded server as it stands now; with none recorded, not serving on the port of the settings.
[[nodiscard]] McpStatus mcp_status(AppState& state);

// The end step of every job of the table: emits "job://job" with the finished record.
[[nodiscard]] JobEndedHook job_end_event(const AppState& state);
// Submits a job whose end reaches the page; answers its id.
[[nodiscard]] std::uint64_t submit_app_job(AppState& state, std::string kind, std::string label, JobWork work);
[[nodiscard]] std::uint64_t submit_app_job(AppState& state, JobRequest request);

}  // namespace quorvex::app
