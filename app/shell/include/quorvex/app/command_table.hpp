#pragma once

#include <array>
#include <string_view>

#include "quorvex/app/shell_api.hpp"

namespace quorvex::app {

inline constexpr std::size_t command_count = 44;

// Every command name the page may call, in table order.
[[nodiscard]] const std::array<std::string_view, command_count>& command_names();

// Whether a command of that name is built yet; a name that is not built answers as unknown.
[[nodiscard]] bool command_available(std::string_view name);

// Where that command runs (in_turn for a name that is no command).
[[nodiscard]] CommandThreading command_threading(std::string_view name);

}  // namespace quorvex::app
