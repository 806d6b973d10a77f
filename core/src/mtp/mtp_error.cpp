#include "quorvex/mtp/mtp_error.hpp"

#include <fmt/format.h>

namespace quorvex {

MtpError MtpError::name_too_long(std::size_t utf16_units) {
  return MtpError(MtpErrorKind::NameTooLong, std::to_string(utf16_units));
}

std::string MtpError::text() const {
  switch (kind_) {
    case MtpErrorKind::NotFound: return "not found";
    case MtpErrorKind::StaleHandle: return "stale object handle (device re-keyed it; re-list and retry)";
    case MtpErrorKind::AccessDenied: return "access denied";
    case MtpErrorKind::HeldExclusively: return "device is held exclusively by another process";
    case MtpErrorKind::NoPermission: return "permission denied accessing the device";
    case MtpErrorKind::NotSupported: return "operation not supported by this device";
    case MtpErrorKind::Busy: return "device busy";
    case MtpErrorKind::StorageFull: return "storage full";
    case MtpErrorKind::Cancelled: return "operation cancelled";
    case MtpErrorKind::Disconnected: return "device disconnected";
    case MtpErrorKind::ResetAfterCancel:
      return "device was reset to recover from a wedged cancel; reopen to continue";
    case MtpErrorKind::TimedOut: return "operation timed out";
    case MtpErrorKind::NoDevice: return "no device found";
    case MtpErrorKind::NameTooLong:
      return fmt::format("name is {} UTF-16 code units long; MTP names hold at most 254", detail_);
    case MtpErrorKind::InvalidData: return "invalid data: " + detail_;
    case MtpErrorKind::Io: return "I/O error: " + detail_;
    case MtpErrorKind::Device: return "device error: " + detail_;
    case MtpErrorKind::NameExists: return "an object with that name already exists in the destination folder";
  }
  return detail_;
}

}  // namespace quorvex
