#include "quorvex/probe/console_probe.hpp"

#include <chrono>
#include <optional>

#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex/tinfoil/usb_console.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

void probe_mtp(const Config& config, ProbeReport& report) {
  auto connection = connect_mtp(config.mtp_serial);
  if (!connection) {
    report.message = core_error_text(connection.error());
    return;
  }
  MtpDeviceInfo info = mtp_device_info(*connection);
  report.mtp_serial = std::move(info.serial);
  report.mtp_product = std::move(info.model);
  report.storages = std::move(info.storages);
  report.mtp_ok = true;
}  // the connection, and with it the MTP lock, goes here, before the next step

std::optional<Host> active_host_of(const Config& config) {
  if (!config.active_host) return std::nullopt;
  for (const auto& host : config.hosts)
    if (host.id == *config.active_host) return copy_host(host);
  return std::nullopt;
}

void probe_ftp(const Config& config, const FtpTimeouts& timeouts, ProbeReport& report) {
  auto host = active_host_of(config);
  if (!host) return;
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  auto connection = ftp_connect(*host, timeouts);
  if (!connection) {
    if (report.message.empty()) report.message = core_error_text(connection.error());
    return;
  }
  report.ftp_ok = connection->working_directory().has_value();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  report.ftp_ms = elapsed < 0 ? 0 : static_cast<std::uint64_t>(elapsed);
  (void)connection->quit();
}

}  // namespace

ProbeReport probe_console(const Config& config, const ProbeOptions& options) {
  ProbeReport report;
  probe_mtp(config, report);
  report.tinfoil_ok = (options.usb_bus ? find_usb_console(*options.usb_bus) : find_usb_console()).has_value();
  report.syscon_ok = !text::trim_unicode_whitespace(config.syscon_addr).empty();
  probe_ftp(config, options.ftp, report);
  return report;
}

}  // namespace quorvex
