#include <exception>
#include <string>

#include <fmt/format.h>

#include "command_table_entries.hpp"
#include "quorvex/app/command_args.hpp"
#include "quorvex/app/shell_api.hpp"
#include "quorvex/jobs/job_manager.hpp"

namespace quorvex::app {

DispatchOutcome dispatch_command(AppState& state, std::string_view name, const nlohmann::json& args) {
  const CommandEntry* entry = find_command(name);
  if (!entry || !entry->body) {
    // The shell refuses the call with this text.
    return {false, std::unexpected(fmt::format("Command {} not found", name))};
  }
  CommandArgs reader(entry->name, args);
  JobStartHold hold;
  DispatchOutcome outcome{true, {}};
  try {
    outcome.result = entry->body(state, reader);
  } catch (const std::exception& e) {
    // No exception leaves the dispatcher: the page gets the text, the shell keeps running.
    outcome.result = std::unexpected(std::string(e.what()));
  }
  outcome.jobs = HeldJobs(hold.end());
  return outcome;
}

}  // namespace quorvex::app
