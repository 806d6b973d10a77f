#include "quorvex/doctor/doctor.hpp"
#include "quorvex/probe/console_probe.hpp"

namespace quorvex {

std::vector<DoctorCheck> probe_and_run_doctor(const Config& config, const std::optional<std::string>& mcp_failure) {
  return run_doctor(config, probe_console(config), mcp_failure);
}

}  // namespace quorvex
