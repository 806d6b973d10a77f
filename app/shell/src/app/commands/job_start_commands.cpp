#include <string>

#include "command_bodies.hpp"
#include "quorvex/jobs/job_kinds.hpp"

namespace quorvex::app::commands {
namespace {

// A prepared job is submitted and its id answered; a refused one takes no id.
CommandResult answer_submitted(AppState& state, Result<JobRequest> prepared) {
  if (!prepared) return answer_error(prepared.error());
  return answer_json(std::to_string(submit_app_job(state, std::move(*prepared))));
}

}  // namespace

CommandResult install_path(AppState& state, const CommandArgs& args) {
  auto path = ARG(args.text("path"));
  auto via = ARG(args.optional_text("via"));
  return answer_submitted(state, prepare_install_job(current_config(state), std::move(path), via,
                                                     state.install_transports));
}

CommandResult download_push(AppState& state, const CommandArgs& args) {
  auto path = ARG(args.text("path"));
  return answer_submitted(state, prepare_install_job(current_config(state), std::move(path), std::nullopt,
                                                     state.install_transports));
}

CommandResult upload_local(AppState& state, const CommandArgs& args) {
  auto local = ARG(args.text("local"));
  auto storage = ARG(args.text("storage"));
  auto dir = ARG(args.text("dir"));
  return answer_submitted(state,
                          prepare_upload_job(current_config(state), std::move(local), storage, std::move(dir)));
}

CommandResult download_remote(AppState& state, const CommandArgs& args) {
  auto storage = ARG(args.text("storage"));
  auto path = ARG(args.text("path"));
  auto local_dir = ARG(args.text("localDir"));
  return answer_submitted(
      state, prepare_console_download_job(current_config(state), storage, std::move(path), std::move(local_dir)));
}

CommandResult convert_split(AppState& state, const CommandArgs& args) {
  auto path = ARG(args.text("path"));
  return answer_submitted(state, prepare_split_job(current_config(state), std::move(path)));
}

CommandResult convert_merge(AppState& state, const CommandArgs& args) {
  auto base = ARG(args.text("base"));
  auto out = ARG(args.text("out"));
  return answer_submitted(state, prepare_merge_job(std::move(base), std::move(out)));
}

}  // namespace quorvex::app::commands
