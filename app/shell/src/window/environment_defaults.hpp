#pragma once

#include <string>
#include <vector>

namespace quorvex::window {

// Sets name to value in this process (and so in its WebKit processes) unless the user has set it.
// Call it before any thread starts.
void set_default_env(const char* name, const char* value);

// This process's environment as NAME=VALUE entries, without the defaults set above: the
// environment for programs the desktop opens, which are not ours to tune.
[[nodiscard]] std::vector<std::string> environment_without_defaults();

}  // namespace quorvex::window
