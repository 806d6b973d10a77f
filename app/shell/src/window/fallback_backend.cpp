// Built only while the application library is absent: the window runs, and every command
// answers as an unknown one.
#include "backend.hpp"

namespace quorvex::window {

CommandBackend make_backend(std::shared_ptr<app::ShellHandle>) {
  return CommandBackend{{}, [](std::string_view, const nlohmann::json&) { return app::DispatchOutcome{}; }, {}};
}

}  // namespace quorvex::window
