#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quorvex/config/config.hpp"
#include "quorvex/probe/probe_report.hpp"

namespace quorvex {

// One preflight check: its fixed name, whether it passed, and what was found or what to do.
struct DoctorCheck {
  std::string name;
  bool ok = false;
  std::string detail;

  bool operator==(const DoctorCheck&) const = default;
};

// The nine checks, always in the same order, from one probe and the settings. Never fails; only the
// download-folder check touches the file system (it writes and removes ".probe").
// `mcp_failure`: why the tool server that the settings turn on does not serve, from a caller that knows
// (the window); the tool server's own doctor runs inside a server that serves.
[[nodiscard]] std::vector<DoctorCheck> run_doctor(const Config& config, const ProbeReport& probe,
                                                  const std::optional<std::string>& mcp_failure = std::nullopt);

// A fresh console probe, then the nine checks on it.
[[nodiscard]] std::vector<DoctorCheck> probe_and_run_doctor(
    const Config& config, const std::optional<std::string>& mcp_failure = std::nullopt);

// [{"name":…,"ok":…,"detail":…},…]
void write_doctor_checks_json(const std::vector<DoctorCheck>& checks, std::string& out);
// "doctor":[…] as a member of the snapshot object.
void write_snapshot_doctor_field(const std::vector<DoctorCheck>& checks, std::string& out);

}  // namespace quorvex
