#pragma once

#include <optional>
#include <string>

#include "quorvex/mtp/mtp_error.hpp"
#include "quorvex/mtp/mtp_initiator.hpp"

// What libmtp does not tell: a device's USB serial string, and why opening it failed.
namespace quorvex::usb_inspect {

// The USB serial-number string of the device at that location; none when it cannot be read.
[[nodiscard]] std::optional<std::string> serial_at(UsbLocation location);

// After libmtp failed to open the device: no permission on its node, or an interface that
// another process (typically a desktop MTP service) has claimed. None when neither shows.
[[nodiscard]] std::optional<MtpError> diagnose_open_failure(UsbLocation location);

}  // namespace quorvex::usb_inspect
