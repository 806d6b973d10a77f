#include <string>

#include "command_bodies.hpp"
#include "quorvex/catalog/homebrew_catalog.hpp"
#include "quorvex/downloads/download_jobs.hpp"

namespace quorvex::app::commands {

CommandResult download_url(AppState& state, const CommandArgs& args) {
  auto url = ARG(args.text("url"));
  auto name = ARG(args.text("name"));
  Config config = current_config(state);
  std::string label = name;
  std::uint64_t id = submit_app_job(state, "download", std::move(label),
                                    [config = std::move(config), url = std::move(url), name = std::move(name)](
                                        const JobContext& ctx) { return run_url_download_job(config, url, name, ctx); });
  return answer_json(std::to_string(id));
}

CommandResult homebrew_install(AppState& state, const CommandArgs& args) {
  auto id = ARG(args.text("id"));
  Config config = current_config(state);
  std::string label = "homebrew " + id;
  std::uint64_t job = submit_app_job(state, "homebrew", std::move(label),
                                     [config = std::move(config), id = std::move(id)](const JobContext& ctx) {
                                       return run_homebrew_job(config, id, ctx);
                                     });
  return answer_json(std::to_string(job));
}

CommandResult homebrew_catalog(AppState& state, const CommandArgs& args) {
  auto refresh = ARG(args.boolean("refresh"));
  (void)current_config(state);
  return answer_json(catalog_value(load_homebrew_catalog(refresh)).dump());
}

}  // namespace quorvex::app::commands
