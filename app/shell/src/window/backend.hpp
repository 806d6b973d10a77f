#pragma once

#include <memory>

#include "command_handler.hpp"
#include "quorvex/app/shell_api.hpp"

namespace quorvex::window {

// The commands the program's window runs: the application's dispatcher when it is built in.
[[nodiscard]] CommandBackend make_backend(std::shared_ptr<app::ShellHandle> shell);

}  // namespace quorvex::window
