#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex/netinstall/install_server.hpp"

namespace quorvex {

inline constexpr std::uint16_t lan_install_port = 2000;

struct LanInstallOptions {
  // The PC's address in the URLs; none asks local_ipv4().
  std::optional<std::string> local_address;
  InstallServerOptions server;
  // Each silent read of the console's link waits this long...
  std::chrono::milliseconds link_read_timeout{2000};
  // ...and the install gives up once the silence counted so far exceeds this.
  std::chrono::milliseconds link_silence_limit{3598000};
};

// Serves the files over HTTP, sends the console the list of their URLs on its install port (0 means
// 2000) and waits until it closes the link. The server is stopped before this returns.
[[nodiscard]] Status install_over_lan(const std::vector<std::filesystem::path>& paths, std::string_view console_address,
                                      std::uint16_t console_port, const JobContext& job,
                                      const LanInstallOptions& options = {});

// The address of the interface that routes towards the LAN; no packet is sent.
[[nodiscard]] std::optional<std::string> local_ipv4();

// "http://{ip}:{port}/{i}/{name}" for every file, joined by "\n".
[[nodiscard]] std::string install_url_list(const std::vector<std::filesystem::path>& paths, std::string_view ip,
                                           std::uint16_t port);

}  // namespace quorvex
