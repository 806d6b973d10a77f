#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::testing {

// Starts args[0] (looked up on PATH when it has no "/") without a shell, its standard input and
// output on /dev/null and its standard error kept. -1 when it cannot start.
[[nodiscard]] pid_t spawn_quiet(std::vector<std::string> args);
// Waits for it; true when it exited with 0.
bool wait_success(pid_t pid);
// Waits until something accepts connections on 127.0.0.1:port. false when the child ends first or
// the time runs out; the child is then gone and reaped.
[[nodiscard]] bool wait_for_listener(pid_t pid, std::uint16_t port, std::chrono::milliseconds timeout);
// Ends it with SIGTERM and reaps it.
void stop_child(pid_t pid);

}  // namespace quorvex::testing
