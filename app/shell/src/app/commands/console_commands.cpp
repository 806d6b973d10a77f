#include <string>

#include <fmt/format.h>

#include "command_bodies.hpp"
#include "quorvex/doctor/doctor.hpp"
#include "quorvex/probe/console_probe.hpp"

namespace quorvex::app::commands {
namespace {

// null, or what start-up did not read of config.json: the page tells the user.
void write_config_reset_field(const std::optional<ConfigLoadReport>& report, std::string& out) {
  out += "\"config_reset\":";
  if (!report) {
    out += "null";
    return;
  }
  out += fmt::format("{{\"whole_file\":{},\"error\":", report->whole_file);
  write_json_string(report->error, out);
  out += ",\"reset\":[";
  for (std::size_t i = 0; i < report->reset.size(); ++i) {
    out += i == 0 ? "{\"key\":" : ",{\"key\":";
    write_json_string(report->reset[i].key, out);
    out += ",\"error\":";
    write_json_string(report->reset[i].error, out);
    out += '}';
  }
  out += "],\"copy\":";
  if (report->copy.empty())
    out += "null";
  else
    write_json_string(path_text(report->copy), out);
  out += '}';
}

}  // namespace

// Everything afresh: a console probe and the nine checks on it, then the settings and the job list;
// last what start-up could not read of the settings file.
CommandResult snapshot(AppState& state, const CommandArgs&) {
  Config config = current_config(state);
  const McpStatus mcp = mcp_status(state);
  ProbeReport status = probe_console(config);
  std::vector<DoctorCheck> doctor = run_doctor(config, status, mcp.failure);
  std::vector<Job> jobs = state.jobs.list_jobs();

  std::string out = "{\"hosts\":";
  write_hosts_json(config.hosts, out);
  out += ",\"active\":";
  if (config.active_host)
    write_json_string(*config.active_host, out);
  else
    out += "null";
  out += ",\"config\":";
  write_config_json(config, out);
  out += ",\"status\":";
  write_probe_report_json(status, out);
  out += ',';
  write_snapshot_doctor_field(doctor, out);
  out += ',';
  write_snapshot_jobs_field(jobs, out);
  // On only while the server serves; config.mcp_enabled above keeps the switch as saved.
  out += fmt::format(",\"mcp_port\":{},\"mcp_enabled\":{},", config.mcp_port, config.mcp_enabled && mcp.serving);
  write_config_reset_field(state.config_load, out);
  out += '}';
  return answer_json(std::move(out));
}

CommandResult probe(AppState& state, const CommandArgs&) {
  std::string out;
  write_probe_report_json(probe_console(current_config(state)), out);
  return answer_json(std::move(out));
}

CommandResult doctor_run(AppState& state, const CommandArgs&) {
  std::string out;
  write_doctor_checks_json(probe_and_run_doctor(current_config(state), mcp_status(state).failure), out);
  return answer_json(std::move(out));
}

}  // namespace quorvex::app::commands
