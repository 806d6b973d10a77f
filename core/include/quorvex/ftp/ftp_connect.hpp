#pragma once

#include <chrono>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/ftp/ftp_connection.hpp"

namespace quorvex {

// How long each step of opening a console FTP connection may take.
struct FtpTimeouts {
  std::chrono::milliseconds connect{3000};
  // The greeting comes before the control time-outs apply; a peer that accepts and never speaks
  // must not hold its caller for ever.
  std::chrono::milliseconds greeting{20000};
  // Read and write time-outs of the control connection once greeted.
  std::chrono::milliseconds control{20000};
  // A data connection that takes no data for this long ends its transfer.
  std::chrono::milliseconds data{20000};
};

// The greeting wait of the subnet scan and the console probe: they only look, and a host that accepts
// and stays silent must not cost them more than this.
inline constexpr std::chrono::milliseconds look_greeting_wait{2000};
inline constexpr FtpTimeouts look_ftp_timeouts{.greeting = look_greeting_wait};

// Connects to the host's FTP server, reads the greeting, logs in (one retry as "ftp" or "anonymous")
// and selects binary type. Reads addr, ftp_port, ftp_user and ftp_pass only.
[[nodiscard]] Result<FtpConnection> ftp_connect(const Host& host, const FtpTimeouts& timeouts = {});

}  // namespace quorvex
