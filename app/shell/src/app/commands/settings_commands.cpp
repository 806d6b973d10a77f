#include <string>

#include <fmt/format.h>

#include "command_bodies.hpp"
#include "quorvex/app/open_external.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/files/create_folder_all.hpp"

namespace quorvex::app::commands {

CommandResult config_get(AppState& state, const CommandArgs&) {
  std::string out;
  write_config_json(current_config(state), out);
  return answer_json(std::move(out));
}

CommandResult config_set(AppState& state, const CommandArgs& args) {
  auto patch = ARG(args.value("patch"));
  const Config old = current_config(state);
  Config patched = copy_config(old);
  if (auto applied = apply_config_patch(patched, std::move(patch)); !applied) return answer_error(applied.error());
  auto saved = commit_config(state, std::move(patched));
  if (!saved) return answer_error(saved.error());
  // The file now holds every key as saved: what start-up could not read of it is no longer so.
  state.config_load.reset();
  // Only the server's own settings restart it; a failed save never touches it.
  if (saved->mcp_enabled != old.mcp_enabled || saved->mcp_port != old.mcp_port) restart_mcp_server(state, *saved);
  return answer_config(saved);
}

CommandResult mcp_info(AppState& state, const CommandArgs&) {
  const McpStatus mcp = mcp_status(state);
  return answer_json(fmt::format("[{},{}]", mcp.serving, mcp.port));
}

CommandResult open_data_dir(AppState&, const CommandArgs&) {
  const auto folder = data_folder();
  if (auto made = create_folder_all(folder); !made) return answer_error(made.error());
  return answer_status(open_external(path_text(folder)));
}

}  // namespace quorvex::app::commands
