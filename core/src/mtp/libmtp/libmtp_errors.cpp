#include "quorvex/mtp/libmtp_errors.hpp"

#include <charconv>
#include <optional>
#include <string_view>

namespace quorvex {
namespace {

// PTP response and transport codes libmtp reports.
constexpr std::uint16_t ptp_operation_not_supported = 0x2005;
constexpr std::uint16_t ptp_invalid_object_handle = 0x2009;
constexpr std::uint16_t ptp_store_full = 0x200C;
constexpr std::uint16_t ptp_object_write_protected = 0x200D;
constexpr std::uint16_t ptp_store_read_only = 0x200E;
constexpr std::uint16_t ptp_access_denied = 0x200F;
constexpr std::uint16_t ptp_device_busy = 0x2019;
constexpr std::uint16_t ptp_error_timeout = 0x02FA;
constexpr std::uint16_t ptp_error_cancel = 0x02FB;
constexpr std::uint16_t ptp_error_io = 0x02FF;

// "PTP Layer error 2009: ..." or "Error 2009: Invalid Object Handle" -> 0x2009.
std::optional<std::uint16_t> ptp_code(std::string_view text) {
  for (std::string_view prefix : {"PTP Layer error ", "Error "}) {
    if (!text.starts_with(prefix)) continue;
    const std::string_view rest = text.substr(prefix.size());
    std::uint16_t code = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), code, 16);
    if (ec == std::errc{} && end != rest.data()) return code;
  }
  return std::nullopt;
}

std::optional<MtpError> from_ptp_code(std::uint16_t code, const std::string& text) {
  switch (code) {
    case ptp_operation_not_supported: return MtpError(MtpErrorKind::NotSupported);
    case ptp_invalid_object_handle: return MtpError(MtpErrorKind::StaleHandle);
    case ptp_store_full: return MtpError(MtpErrorKind::StorageFull);
    case ptp_object_write_protected:
    case ptp_store_read_only:
    case ptp_access_denied: return MtpError(MtpErrorKind::AccessDenied);
    case ptp_device_busy: return MtpError(MtpErrorKind::Busy);
    case ptp_error_timeout: return MtpError(MtpErrorKind::TimedOut);
    case ptp_error_cancel: return MtpError(MtpErrorKind::Cancelled);
    case ptp_error_io: return MtpError::io(text);
    default: return std::nullopt;
  }
}

}  // namespace

MtpError classify_libmtp_errors(std::span<const LibmtpErrorEntry> stack) {
  // The first entry that names a known cause decides.
  for (const LibmtpErrorEntry& e : stack) {
    switch (e.number) {
      case LibmtpErrorEntry::Cancelled: return MtpError(MtpErrorKind::Cancelled);
      case LibmtpErrorEntry::StorageFull: return MtpError(MtpErrorKind::StorageFull);
      case LibmtpErrorEntry::NoDeviceAttached: return MtpError(MtpErrorKind::Disconnected);
      case LibmtpErrorEntry::PtpLayer:
        if (const auto code = ptp_code(e.text)) {
          if (auto mapped = from_ptp_code(*code, e.text)) return std::move(*mapped);
        }
        break;
      default: break;
    }
  }
  // Otherwise the responder's code as libmtp describes it ("Error 2002: General Error"),
  // a transport failure, or libmtp's own text.
  for (const LibmtpErrorEntry& e : stack) {
    if (e.number == LibmtpErrorEntry::PtpLayer && e.text.starts_with("Error ")) return MtpError::device(e.text);
  }
  for (const LibmtpErrorEntry& e : stack) {
    if (e.number == LibmtpErrorEntry::UsbLayer || e.number == LibmtpErrorEntry::Connecting ||
        e.number == LibmtpErrorEntry::MemoryAllocation) {
      return MtpError::io(e.text);
    }
  }
  if (!stack.empty()) return MtpError::device(stack.front().text);
  return MtpError::device("libmtp reported no cause");
}

}  // namespace quorvex
