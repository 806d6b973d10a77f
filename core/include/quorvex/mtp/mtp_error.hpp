#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace quorvex {

// What went wrong inside the MTP initiator. Each kind has a fixed text (MtpError::text).
enum class MtpErrorKind : std::uint8_t {
  NotFound,
  StaleHandle,
  AccessDenied,
  HeldExclusively,
  NoPermission,
  NotSupported,
  Busy,
  StorageFull,
  Cancelled,
  Disconnected,
  ResetAfterCancel,
  TimedOut,
  NoDevice,
  NameTooLong,
  InvalidData,
  Io,
  Device,
  NameExists,
};

// The initiator's error: a kind, the detail some kinds carry, and the handle of an object
// that a failed send had already created on the responder.
class MtpError {
 public:
  explicit MtpError(MtpErrorKind kind, std::string detail = {}) : kind_(kind), detail_(std::move(detail)) {}

  static MtpError name_too_long(std::size_t utf16_units);
  static MtpError invalid_data(std::string text) { return MtpError(MtpErrorKind::InvalidData, std::move(text)); }
  static MtpError io(std::string text) { return MtpError(MtpErrorKind::Io, std::move(text)); }
  static MtpError device(std::string text) { return MtpError(MtpErrorKind::Device, std::move(text)); }

  [[nodiscard]] MtpErrorKind kind() const { return kind_; }
  [[nodiscard]] const std::string& detail() const { return detail_; }
  [[nodiscard]] std::optional<std::uint32_t> created_object() const { return created_object_; }
  [[nodiscard]] MtpError with_created_object(std::uint32_t handle) && {
    created_object_ = handle;
    return std::move(*this);
  }
  // The text that users read inside the system's messages ("MTP upload: {}").
  [[nodiscard]] std::string text() const;

  bool operator==(const MtpError&) const = default;

 private:
  MtpErrorKind kind_;
  std::string detail_;
  std::optional<std::uint32_t> created_object_;
};

template <class T>
using MtpResult = std::expected<T, MtpError>;
using MtpStatus = MtpResult<void>;

inline std::unexpected<MtpError> mtp_fail(MtpError error) { return std::unexpected<MtpError>(std::move(error)); }

}  // namespace quorvex
