#include "backend.hpp"
#include "quorvex/app/command_table.hpp"

namespace quorvex::window {

CommandBackend make_backend(std::shared_ptr<app::ShellHandle> shell) {
  // Touched only on the command thread: set up by start, then read by every command.
  auto state = std::make_shared<std::shared_ptr<app::AppState>>();
  return CommandBackend{
      [state, shell] { *state = app::setup_app(shell); },
      [state](std::string_view name, const nlohmann::json& args) {
        return app::dispatch_command(**state, name, args);
      },
      [](std::string_view name) { return app::command_threading(name); },
  };
}

}  // namespace quorvex::window
