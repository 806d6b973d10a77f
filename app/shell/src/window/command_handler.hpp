#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quorvex/app/shell_api.hpp"

namespace quorvex::window {

// Runs one command of the page to completion on the command thread: name and JSON arguments in,
// the answer out (known = false for a name no command has).
using CommandHandler = std::function<app::DispatchOutcome(std::string_view name, const nlohmann::json& args)>;

// What the window runs on its command thread: start once, before the first command, then handle.
struct CommandBackend {
  std::function<void()> start{};
  CommandHandler handle{};
  // Where each command runs when its turn comes (none: every command in turn).
  std::function<app::CommandThreading(std::string_view name)> threading{};
};

}  // namespace quorvex::window
