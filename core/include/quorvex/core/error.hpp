#pragma once

#include <cstdint>
#include <expected>

#include <fmt/format.h>
#include <string>
#include <string_view>
#include <utility>

namespace quorvex {

// The ten kinds, in declared order.
enum class ErrorKind : std::uint8_t {
  Io,
  Json,
  Http,
  Request,
  Ftp,
  DeviceRequired,
  NotFound,
  InvalidData,
  Cancelled,
  Message,
};

// The one error of the back end. Its text is the only form that reaches a user.
class CoreError {
 public:
  // detail is the I/O error's own text, e.g. "No such file or directory (os error 2)".
  static CoreError io(std::string detail) { return {ErrorKind::Io, std::move(detail)}; }
  // An operating-system error number: "{description} (os error {n})".
  static CoreError io_errno(int err);
  // The current errno.
  static CoreError last_os_error();
  static CoreError json(std::string detail) { return {ErrorKind::Json, std::move(detail)}; }
  static CoreError http(std::string text) { return {ErrorKind::Http, std::move(text)}; }
  static CoreError request(std::string text) { return {ErrorKind::Request, std::move(text)}; }
  static CoreError ftp(std::string text) { return {ErrorKind::Ftp, std::move(text)}; }
  static CoreError device_required(std::string text) { return {ErrorKind::DeviceRequired, std::move(text)}; }
  static CoreError not_found(std::string text) { return {ErrorKind::NotFound, std::move(text)}; }
  static CoreError invalid_data(std::string text) { return {ErrorKind::InvalidData, std::move(text)}; }
  static CoreError cancelled(std::uint64_t job_id) {
    CoreError e{ErrorKind::Cancelled, {}};
    e.job_id_ = job_id;
    return e;
  }
  static CoreError message(std::string text) { return {ErrorKind::Message, std::move(text)}; }

  [[nodiscard]] ErrorKind kind() const { return kind_; }
  [[nodiscard]] bool is_cancelled() const { return kind_ == ErrorKind::Cancelled; }
  // The carried text (empty for Cancelled).
  [[nodiscard]] const std::string& detail() const { return detail_; }
  [[nodiscard]] std::uint64_t job_id() const { return job_id_; }
  // The full text with its prefix, as users see it.
  [[nodiscard]] std::string text() const;

  bool operator==(const CoreError&) const = default;

 private:
  CoreError(ErrorKind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  ErrorKind kind_;
  std::string detail_;
  std::uint64_t job_id_ = 0;
};

[[nodiscard]] std::string core_error_text(const CoreError& error);

// Appends the error's text to a sink (fmt formatting of CoreError uses the same text).
void display_core_error(const CoreError& error, std::string& sink);

template <class T>
using Result = std::expected<T, CoreError>;
using Status = Result<void>;

inline std::unexpected<CoreError> fail(CoreError error) { return std::unexpected<CoreError>(std::move(error)); }

namespace detail {
template <class T>
T take_value(Result<T>&& r) {
  return std::move(*r);
}
inline void take_value(Status&&) {}
}  // namespace detail

}  // namespace quorvex

// Propagates the error of a Result, or yields its value (nothing for Status).
#define TRY(...)                                                             \
  __extension__({                                                            \
    auto quorvex_try_result_ = (__VA_ARGS__);                                \
    if (!quorvex_try_result_)                                                \
      return ::quorvex::fail(std::move(quorvex_try_result_).error());        \
    ::quorvex::detail::take_value(std::move(quorvex_try_result_));           \
  })

template <>
struct fmt::formatter<quorvex::CoreError> : fmt::formatter<std::string_view> {
  auto format(const quorvex::CoreError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.text(), ctx);
  }
};
