#include <string>

#include "command_bodies.hpp"

namespace quorvex::app::commands {

CommandResult jobs(AppState& state, const CommandArgs&) {
  std::string out;
  write_jobs_json(state.jobs.list_jobs(), out);
  return answer_json(std::move(out));
}

CommandResult job_cancel(AppState& state, const CommandArgs& args) {
  auto id = ARG(args.u64("id"));
  // The flag only: the job ends as cancelled when its work sees it.
  return answer_json(state.jobs.cancel_job(id) ? "true" : "false");
}

CommandResult jobs_clear(AppState& state, const CommandArgs&) {
  state.jobs.clear_finished_jobs();
  return answer_null();
}

}  // namespace quorvex::app::commands
