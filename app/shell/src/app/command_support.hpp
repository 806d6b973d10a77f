#pragma once

// What every command body shares: its signature, answers and argument reading.

#include <string>
#include <utility>

#include "quorvex/app/app_state.hpp"
#include "quorvex/app/command_args.hpp"
#include "quorvex/app/shell_api.hpp"
#include "quorvex/core/error.hpp"

namespace quorvex::app {

using CommandBody = CommandResult (*)(AppState& state, const CommandArgs& args);

inline CommandResult answer_json(std::string json_text) { return json_text; }
inline CommandResult answer_null() { return std::string("null"); }
inline CommandResult answer_error(const CoreError& error) { return std::unexpected(error.text()); }
inline CommandResult answer_status(const Status& status) {
  return status ? answer_null() : answer_error(status.error());
}
// The saved settings, or the save's error.
inline CommandResult answer_config(const Result<Config>& committed) {
  if (!committed) return answer_error(committed.error());
  std::string out;
  write_config_json(*committed, out);
  return answer_json(std::move(out));
}

}  // namespace quorvex::app

// Yields a decoded argument, or ends the command with the argument's refusal.
#define ARG(...)                                                     \
  __extension__({                                                    \
    auto quorvex_arg_ = (__VA_ARGS__);                               \
    if (!quorvex_arg_) return std::unexpected(quorvex_arg_.error()); \
    std::move(*quorvex_arg_);                                        \
  })
