#include <string>

#include "command_bodies.hpp"
#include "quorvex/catalog/homebrew_catalog.hpp"
#include "quorvex/downloads/download_jobs.hpp"

namespace quorvex::app::commands {

CommandResult download_url(AppState& state, const CommandArgs& args) {
  auto url = ARG(args.text("url"));
  auto name = ARG(args.text("name"));
  auto prepared = prepare_url_download_job(current_config(state), std::move(url), std::move(name));
  return answer_json(std::to_string(submit_app_job(state, std::move(prepared))));
}

CommandResult homebrew_install(AppState& state, const CommandArgs& args) {
  auto id = ARG(args.text("id"));
  auto prepared = prepare_homebrew_job(current_config(state), std::move(id));
  return answer_json(std::to_string(submit_app_job(state, std::move(prepared))));
}

// Waits on GitHub for up to eight lookups: the table runs it apart from the command thread.
CommandResult homebrew_catalog(AppState&, const CommandArgs& args) {
  auto refresh = ARG(args.boolean("refresh"));
  return answer_json(catalog_value(load_homebrew_catalog(refresh)).dump());
}

}  // namespace quorvex::app::commands
