#include <memory>
#include <utility>

#include "quorvex/app/app_state.hpp"
#include "quorvex/app/job_events.hpp"
#include "quorvex/app/shell_api.hpp"
#include "quorvex/config/folders.hpp"

namespace quorvex::app {

std::shared_ptr<AppState> setup_app(std::shared_ptr<ShellHandle> shell) {
  // Jobs before settings: the table is filled while it is still private to this thread.
  auto state = std::make_shared<AppState>(shell, Config{});
  state->jobs.load_jobs();
  {
    LoadedConfig loaded = load_config_reporting();
    std::lock_guard lock(state->config_mutex);
    state->config = std::move(loaded.config);
    state->config_load = std::move(loaded.report);
  }
  restart_mcp_server(*state, current_config(*state));
  state->progress = std::make_shared<ProgressPacer>(std::move(shell));
  set_progress_hook(app_progress_hook(state->progress));
  return state;
}

}  // namespace quorvex::app
