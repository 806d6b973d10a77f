#pragma once

#include "quorvex/config/config.hpp"
#include "quorvex/ftp/ftp_connect.hpp"
#include "quorvex/probe/probe_report.hpp"
#include "quorvex/usb/usb_bus.hpp"

namespace quorvex {

struct ProbeOptions {
  FtpTimeouts ftp = look_ftp_timeouts;
  // Where to look for a console in Tinfoil USB install mode; none: the system's USB bus.
  UsbBus* usb_bus = nullptr;
};

// Looks at the console in four steps, one after the other: MTP responder, Tinfoil USB mode, the sys-con
// setting, and a timed login plus PWD on the active FTP host. Changes nothing anywhere and never fails:
// what cannot be reached shows as false flags and, for the two connections, in the message. Blocks for as
// long as the slow steps take (and while another MTP connection is open).
[[nodiscard]] ProbeReport probe_console(const Config& config, const ProbeOptions& options = {});

}  // namespace quorvex
