#pragma once

#include <string>

#include "quorvex/core/error.hpp"

namespace quorvex::app {

// Opens a path or URL with the desktop's handler: starts "xdg-open" (found on PATH) with the text as its
// one argument, with no shell in between, and does not wait for it. Fails only when it cannot be started.
[[nodiscard]] Status open_external(std::string target);

}  // namespace quorvex::app
