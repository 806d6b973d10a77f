#include <fmt/format.h>

#include "command_bodies.hpp"

namespace quorvex::app::commands {

// [running, port]: running means started and not stopped since, not that it still listens.
CommandResult mcp_info(AppState& state, const CommandArgs&) {
  auto handle = mcp_handle(state);
  // The handle's lock is released before the settings' lock is taken.
  std::uint16_t port = handle ? handle->port : current_config(state).mcp_port;
  return answer_json(fmt::format("[{},{}]", handle.has_value(), port));
}

}  // namespace quorvex::app::commands
