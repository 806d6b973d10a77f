#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/ftp/ftp_connect.hpp"

namespace quorvex {

inline constexpr std::uint16_t ftp_default_port = 5000;

// The Host of an address: addr and name trimmed (name falls back to addr), id "{addr}:5000", port 5000,
// user "anonymous", no password.
[[nodiscard]] Host host_for_address(std::string_view name, std::string_view address);

struct FtpScanOptions {
  // The first contact of each address: a bare TCP connect.
  std::chrono::milliseconds probe_timeout{120};
  FtpTimeouts ftp = look_ftp_timeouts;
};

// Tries "{prefix}.1" to "{prefix}.254" one after the other on `port`: those that accept a TCP connection
// and then an FTP login come back as hosts, in address order. Nothing about a single address is an error.
[[nodiscard]] Result<std::vector<Host>> scan_subnet_ftp(std::string_view subnet, std::uint16_t port,
                                                        std::string_view user, std::string_view password,
                                                        const FtpScanOptions& options = {});

// The scan of the discover command: anonymous login with an empty password.
[[nodiscard]] Result<std::vector<Host>> discover_scan_task(std::string_view subnet, std::uint16_t port,
                                                           const FtpScanOptions& options = {});

// The body of the discover command, from its arguments {"subnet": text, "port": 0..65535} to the JSON
// array of hosts found. Port 0 scans 5000. Runs the scan on a thread of its own and waits for it.
[[nodiscard]] Result<std::string> run_discover(const nlohmann::json& args, const FtpScanOptions& options = {});
[[nodiscard]] Result<std::string> run_discover(std::string_view subnet, std::uint16_t port,
                                               const FtpScanOptions& options = {});

}  // namespace quorvex
