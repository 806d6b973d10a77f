#pragma once

// The seam between the window (GTK, WebKit) and the application (state, commands, events).
// The window knows only this header; the application never includes GTK.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quorvex::app {

// What the application needs of the window: events to the page, callable from any thread.
class ShellHandle {
 public:
  virtual ~ShellHandle() = default;
  // payload_json is compact JSON text.
  virtual void emit_event(std::string_view name, std::string payload_json) = 0;
};

struct AppState;

// Where a command runs once its turn comes on the command thread. Commands that wait on the
// console or the network must not hold up the quick ones (pad_set, config_get, jobs).
enum class CommandThreading : std::uint8_t {
  in_turn,        // on the command thread, to its end, before the next command starts
  own_thread,     // on a thread of its own, beside the commands after it (network waits)
  console_queue,  // on the one console queue: apart from the quick commands, in order among themselves
};

// The answer of one command: JSON text on success, the error's text on failure.
using CommandResult = std::expected<std::string, std::string>;

struct DispatchOutcome {
  bool known = false;  // false for a name no command has
  CommandResult result;
};

// Builds the application state once, before the first command; installs the progress hook.
[[nodiscard]] std::shared_ptr<AppState> setup_app(std::shared_ptr<ShellHandle> shell);

// Runs one command to completion on the calling thread.
[[nodiscard]] DispatchOutcome dispatch_command(AppState& state, std::string_view name, const nlohmann::json& args);

}  // namespace quorvex::app
