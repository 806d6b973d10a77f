#include <algorithm>
#include <string>

#include "command_bodies.hpp"

namespace quorvex::app::commands {
namespace {

CommandResult answer_config(const Result<Config>& committed) {
  if (!committed) return answer_error(committed.error());
  std::string out;
  write_config_json(*committed, out);
  return answer_json(std::move(out));
}

}  // namespace

CommandResult host_remove(AppState& state, const CommandArgs& args) {
  auto id = ARG(args.text("id"));
  Config config = current_config(state);
  std::erase_if(config.hosts, [&](const Host& h) { return h.id == id; });
  // The active host moves on even when no host had that id.
  if (config.active_host == id)
    config.active_host = config.hosts.empty() ? std::nullopt : std::optional<std::string>(config.hosts.front().id);
  return answer_config(commit_config(state, std::move(config)));
}

CommandResult host_set_active(AppState& state, const CommandArgs& args) {
  auto id = ARG(args.text("id"));
  Config config = current_config(state);
  config.active_host = std::move(id);
  return answer_config(commit_config(state, std::move(config)));
}

}  // namespace quorvex::app::commands
