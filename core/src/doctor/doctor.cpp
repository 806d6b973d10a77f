#include "quorvex/doctor/doctor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "quorvex/aria2/find_aria2c.hpp"
#include "quorvex/config/folders.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/files/create_folder_all.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

DoctorCheck mtp_check(const ProbeReport& probe) {
  if (!probe.mtp_ok) return {"MTP responder", false, "start DBI's MTP responder and connect USB"};
  std::string serial = probe.mtp_serial.empty() ? "" : fmt::format(" - serial {}", probe.mtp_serial);
  return {"MTP responder", true, fmt::format("{} ({} storages){}", probe.mtp_product, probe.storages.size(), serial)};
}

DoctorCheck install_storage_check(const ProbeReport& probe) {
  if (!probe.mtp_ok) return {"install storage", false, "needs the MTP responder"};
  bool found = std::ranges::any_of(probe.storages, [](const StorageEntry& s) {
    return s.kind == StorageKind::SdInstall || s.kind == StorageKind::NandInstall;
  });
  // The same text either way: it names what should be visible.
  return {"install storage", found, "SD install / NAND install visible over MTP"};
}

DoctorCheck tinfoil_check(const ProbeReport& probe) {
  if (probe.tinfoil_ok) return {"Tinfoil USB", true, "console is in USB install mode"};
  return {"Tinfoil USB", false, "optional: open a Tinfoil-family installer and pick USB"};
}

DoctorCheck ftp_check(const Config& config, const ProbeReport& probe) {
  const Host* active = nullptr;
  if (config.active_host) {
    auto it = std::ranges::find(config.hosts, *config.active_host, &Host::id);
    if (it != config.hosts.end()) active = &*it;
  }
  if (!active) return {"FTP host", false, "optional: add one on the Devices page for file transfers"};
  if (!probe.ftp_ok) return {"FTP host", false, fmt::format("{}:{} did not answer", active->addr, active->ftp_port)};
  return {"FTP host", true, fmt::format("{} ms", probe.ftp_ms)};
}

DoctorCheck syscon_check(const Config& config, const ProbeReport& probe) {
  if (probe.syscon_ok) return {"sys-con pad", true, fmt::format("{}:{}", config.syscon_addr, config.syscon_port)};
  return {"sys-con pad", false, "optional: set the console address in Settings and enable network_controller=1"};
}

DoctorCheck download_folder_check(const Config& config) {
  const std::filesystem::path folder = download_folder(config);
  const std::filesystem::path probe_file = folder / ".probe";
  bool ok = false;
  if (create_folder_all(folder)) {
    UniqueFd fd(::open(probe_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    ok = fd && write_all(fd.get(), "ok").has_value() && fd.close() == 0;
  }
  ::unlink(probe_file.c_str());  // whatever happened above; its outcome does not matter
  return {"Download folder", ok, path_text(folder)};
}

DoctorCheck aria2c_check(const Config& config) {
  if (auto found = find_aria2c(config.aria2_path)) return {"aria2c", true, path_text(*found)};
  return {"aria2c", false, "optional: downloads fall back to a single connection"};
}

DoctorCheck debrid_check(const Config& config) {
  bool rd = !text::trim_unicode_whitespace(config.rd_api_key).empty();
  bool tb = !text::trim_unicode_whitespace(config.tb_api_key).empty();
  if (rd && tb) return {"Debrid", true, "Real-Debrid and TorBox connected"};
  if (rd) return {"Debrid", true, "Real-Debrid connected"};
  if (tb) return {"Debrid", true, "TorBox connected"};
  return {"Debrid", false, "optional: keys unlock debrid download links"};
}

DoctorCheck mcp_check(const Config& config, const std::optional<std::string>& failure) {
  if (!config.mcp_enabled) return {"MCP server", false, "off (Settings)"};
  // What is wrong first: the row shows the start of the line.
  if (failure) return {"MCP server", false, fmt::format("not running on port {}: {}", config.mcp_port, *failure)};
  return {"MCP server", true, fmt::format("http://127.0.0.1:{}/mcp", config.mcp_port)};
}

}  // namespace

std::vector<DoctorCheck> run_doctor(const Config& config, const ProbeReport& probe,
                                    const std::optional<std::string>& mcp_failure) {
  return {
      mtp_check(probe),           install_storage_check(probe), tinfoil_check(probe),
      ftp_check(config, probe),   syscon_check(config, probe),  download_folder_check(config),
      aria2c_check(config),       debrid_check(config),         mcp_check(config, mcp_failure),
  };
}

void write_doctor_checks_json(const std::vector<DoctorCheck>& checks, std::string& out) {
  out += '[';
  bool first = true;
  for (const DoctorCheck& check : checks) {
    if (!first) out += ',';
    first = false;
    out += "{\"name\":";
    write_json_string(check.name, out);
    out += check.ok ? ",\"ok\":true,\"detail\":" : ",\"ok\":false,\"detail\":";
    write_json_string(check.detail, out);
    out += '}';
  }
  out += ']';
}

void write_snapshot_doctor_field(const std::vector<DoctorCheck>& checks, std::string& out) {
  out += "\"doctor\":";
  write_doctor_checks_json(checks, out);
}

}  // namespace quorvex
