#include <string>

#include <fmt/format.h>

#include "command_bodies.hpp"
#include "quorvex/doctor/doctor.hpp"
#include "quorvex/probe/console_probe.hpp"

namespace quorvex::app::commands {

// Everything afresh: a console probe and the nine checks on it, then the settings and the job list.
CommandResult snapshot(AppState& state, const CommandArgs&) {
  Config config = current_config(state);
  ProbeReport status = probe_console(config);
  std::vector<DoctorCheck> doctor = run_doctor(config, status);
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
  out += fmt::format(",\"mcp_port\":{},\"mcp_enabled\":{}}}", config.mcp_port, config.mcp_enabled);
  return answer_json(std::move(out));
}

CommandResult probe(AppState& state, const CommandArgs&) {
  std::string out;
  write_probe_report_json(probe_console(current_config(state)), out);
  return answer_json(std::move(out));
}

CommandResult doctor_run(AppState& state, const CommandArgs&) {
  std::string out;
  write_doctor_checks_json(probe_and_run_doctor(current_config(state)), out);
  return answer_json(std::move(out));
}

}  // namespace quorvex::app::commands
