#pragma once

#include <chrono>
#include <functional>

namespace quorvex::window::testing {

// Runs the default main context until done() holds or the time-out passes; returns done().
bool run_main_loop_until(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace quorvex::window::testing
