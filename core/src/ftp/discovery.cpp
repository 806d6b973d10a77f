#include "quorvex/ftp/discovery.hpp"

#include <exception>
#include <future>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_read.hpp"
#include "tcp.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

// The command layer's wording for an argument it cannot decode.
CoreError invalid_argument(std::string_view key, std::string_view cause) {
  return CoreError::message(fmt::format("invalid args `{}` for command `discover`: {}", key, cause));
}

template <class T, class Read>
Result<T> argument(const nlohmann::json& args, std::string_view key, Read read) {
  if (!args.is_object() || !args.contains(key))
    return fail(invalid_argument(key, fmt::format("command discover missing required key {}", key)));
  auto value = read(args.at(key));
  if (!value) return fail(invalid_argument(key, value.error().detail()));
  return std::move(*value);
}

}  // namespace

Host host_for_address(std::string_view name, std::string_view address) {
  Host host;
  host.addr = text::trim_unicode_whitespace(address);
  std::string_view trimmed_name = text::trim_unicode_whitespace(name);
  host.name = trimmed_name.empty() ? host.addr : std::string(trimmed_name);
  host.id = fmt::format("{}:{}", host.addr, ftp_default_port);
  host.ftp_port = ftp_default_port;
  host.ftp_user = default_ftp_user();
  host.ftp_pass.clear();
  return host;
}

Result<std::vector<Host>> scan_subnet_ftp(std::string_view subnet, std::uint16_t port, std::string_view user,
                                          std::string_view password, const FtpScanOptions& options) {
  std::string_view prefix = text::trim_unicode_whitespace(subnet);
  while (!prefix.empty() && prefix.back() == '.') prefix.remove_suffix(1);
  if (prefix.empty()) return fail(CoreError::invalid_data("subnet is empty"));

  std::vector<Host> found;
  for (int n = 1; n <= 254; ++n) {
    const std::string address = fmt::format("{}.{}", prefix, n);
    auto endpoints = ftp::resolve_host_port(fmt::format("{}:{}", address, port));
    if (!endpoints || endpoints->empty()) continue;
    // A bare connect first: cheap on a silent address, and no FTP traffic to anything that is closed.
    if (!ftp::connect_tcp(endpoints->front(), options.probe_timeout)) continue;

    Host host = host_for_address(address, address);
    host.ftp_port = port;
    host.ftp_user = user;
    host.ftp_pass = password;
    host.id = fmt::format("{}:{}", host.addr, port);
    // Dropped without QUIT: the scan only asks whether a login works.
    if (ftp_connect(host, options.ftp)) found.push_back(std::move(host));
  }
  return found;
}

Result<std::vector<Host>> discover_scan_task(std::string_view subnet, std::uint16_t port,
                                             const FtpScanOptions& options) {
  return scan_subnet_ftp(subnet, port, default_ftp_user(), "", options);
}

Result<std::string> run_discover(const nlohmann::json& args, const FtpScanOptions& options) {
  auto subnet = TRY(argument<std::string>(args, "subnet", [](const auto& v) { return json_read::read_string(v); }));
  auto port = TRY(argument<std::uint16_t>(args, "port", [](const auto& v) { return json_read::read_u16(v); }));
  return run_discover(subnet, port, options);
}

Result<std::string> run_discover(std::string_view subnet, std::uint16_t port, const FtpScanOptions& options) {
  if (port == 0) port = ftp_default_port;
  Result<std::vector<Host>> hosts = fail(CoreError::message("discovery task: not run"));
  try {
    // The scan may take half a minute; it runs apart so the caller's thread only waits.
    auto task = std::async(std::launch::async, [subnet = std::string(subnet), port, options] {
      return discover_scan_task(subnet, port, options);
    });
    hosts = task.get();
  } catch (const std::exception& e) {
    return fail(CoreError::message(fmt::format("discovery task: {}", e.what())));
  }
  if (!hosts) return fail(std::move(hosts).error());
  std::string out;
  write_hosts_json(*hosts, out);
  return out;
}

}  // namespace quorvex
