#pragma once

#include <string_view>

#include "command_support.hpp"

namespace quorvex::app {

struct CommandEntry {
  std::string_view name;
  CommandBody body;
  // A command that waits on the console or the network says so here (see CommandThreading).
  CommandThreading threading = CommandThreading::in_turn;
};

// The entry of that exact name, or nullptr.
[[nodiscard]] const CommandEntry* find_command(std::string_view name);

}  // namespace quorvex::app
