#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/install/send_result.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex/netinstall/lan_install.hpp"
#include "quorvex/usb/usb_bus.hpp"

namespace quorvex {

// The platform an install reaches the console through. MTP goes through the process-wide
// initiator (connect_mtp); the rest can be pointed elsewhere, as tests do.
struct InstallTransports {
  UsbBus* usb_bus = nullptr;  // none: the attached hardware
  LanInstallOptions lan;
  std::uint16_t lan_port = lan_install_port;  // the console's install port
};

// Sends one package or NRO to the console. A split part stands for its whole package. An NRO goes
// over MTP into /switch of the SD card whatever the target; anything else goes by install_target:
// into the root of the "SD install" or "NAND install" storage, over the Tinfoil USB protocol, or
// over the LAN to the active host. Runs on the caller's thread until the transfer ends.
[[nodiscard]] Result<SendResult> install_package(const Config& config, const std::filesystem::path& path,
                                                 const JobContext& job);
[[nodiscard]] Result<SendResult> install_package(const Config& config, const std::filesystem::path& path,
                                                 const JobContext& job, const InstallTransports& transports);

// "game.nsp.03" in some folder maps to "game.nsp" in the same folder; any other path is returned as is.
[[nodiscard]] std::filesystem::path install_file_name(const std::filesystem::path& path);

// A target named by a person or the assistant: sd, nand, usb or tinfoil, lan or network, after
// trimming and ignoring ASCII case. Failure: InvalidData "unknown install target '{}'".
[[nodiscard]] Result<InstallTarget> parse_install_target(std::string_view text);

}  // namespace quorvex
