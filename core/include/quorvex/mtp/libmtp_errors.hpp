#pragma once

#include <span>
#include <string>

#include "quorvex/mtp/mtp_error.hpp"

namespace quorvex {

// One entry of libmtp's error stack: its LIBMTP_error_number_t value and its text.
struct LibmtpErrorEntry {
  enum Number : int {
    None = 0,
    General = 1,
    PtpLayer = 2,
    UsbLayer = 3,
    MemoryAllocation = 4,
    NoDeviceAttached = 5,
    StorageFull = 6,
    Connecting = 7,
    Cancelled = 8,
  };
  int number = General;
  std::string text;
};

// The initiator's error for what libmtp left on its error stack after a failed call. PTP
// response codes are read from libmtp's "PTP Layer error XXXX" and "Error XXXX" texts; what
// cannot be told apart is a device error with libmtp's own text.
[[nodiscard]] MtpError classify_libmtp_errors(std::span<const LibmtpErrorEntry> stack);

}  // namespace quorvex
