#include "quorvex/mtp/mtp_object_stream.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace quorvex {

std::uint64_t MtpWindowSizer::next_window(std::uint64_t bytes_left) const {
  std::uint64_t window = mtp_first_window_bytes;
  if (rate_) {
    const double target = *rate_ * static_cast<double>(mtp_window_target.count());
    // Far above the 32-bit cap every figure ends the same; the bound keeps the cast defined.
    const double capped = std::min(target, 0x1p50);
    window = static_cast<std::uint64_t>(capped) / mtp_min_window_bytes * mtp_min_window_bytes;
    window = std::max(window, mtp_min_window_bytes);
  }
  return std::min({window, bytes_left, mtp_max_window_bytes});
}

void MtpWindowSizer::record(std::uint64_t bytes, std::chrono::nanoseconds duration) {
  if (bytes == 0 || duration.count() <= 0) return;
  const double seconds = std::chrono::duration<double>(duration).count();
  const double rate = static_cast<double>(bytes) / seconds;
  rate_ = rate_ ? (*rate_ + rate) / 2 : rate;
}

MtpResult<MtpObjectStream> MtpObjectStream::open(MtpDevice& device, std::uint32_t handle) {
  auto size = device.object_size(handle);
  if (!size) return mtp_fail(std::move(size).error());
  const bool windowed = *size == 0 || device.can_read_partial_at(handle, *size - 1);
  return MtpObjectStream(device, handle, *size, windowed);
}

MtpResult<std::uint64_t> MtpObjectStream::pump(const MtpPieceSink& sink) {
  return windowed_ ? pump_windows(sink) : pump_whole(sink);
}

MtpResult<std::uint64_t> MtpObjectStream::pump_whole(const MtpPieceSink& sink) {
  std::uint64_t delivered = 0;
  bool stopped = false;
  auto status = device_->read_whole(handle_, [&](std::span<const char> piece) {
    delivered += piece.size();
    if (!sink(piece)) stopped = true;
    return !stopped;
  });
  if (stopped) return mtp_fail(MtpError(MtpErrorKind::Cancelled));
  if (!status) return mtp_fail(std::move(status).error());
  return delivered;
}

MtpResult<std::uint64_t> MtpObjectStream::pump_windows(const MtpPieceSink& sink) {
  MtpWindowSizer sizer;
  std::uint64_t offset = 0;
  while (offset < size_) {
    const std::uint64_t window = sizer.next_window(size_ - offset);
    const auto started = device_->transfer_clock();
    std::uint64_t got = 0;
    // A responder may answer a partial read with less than asked: read on until the window is full.
    while (got < window) {
      const auto ask = static_cast<std::uint32_t>(window - got);
      std::uint64_t received = 0;
      std::optional<MtpError> overrun;
      bool stopped = false;
      auto read = device_->read_partial(handle_, offset + got, ask, [&](std::span<const char> piece) {
        if (got + received + piece.size() > window) {
          overrun = MtpError::invalid_data(fmt::format("device sent {} bytes for a {}-byte read at offset {}",
                                                       got + received + piece.size(), window, offset));
          return false;
        }
        received += piece.size();
        if (!sink(piece)) stopped = true;
        return !stopped;
      });
      if (overrun) return mtp_fail(std::move(*overrun));
      if (stopped) return mtp_fail(MtpError(MtpErrorKind::Cancelled));
      if (!read) return mtp_fail(std::move(read).error());
      if (read->surplus_reported > 0) {
        return mtp_fail(MtpError::invalid_data(fmt::format("device sent {} bytes more than the {} asked for at offset {}",
                                                           read->surplus_reported, window, offset)));
      }
      if (received == 0) {
        // An empty answer before the end is a stall, never the end of the file.
        return mtp_fail(MtpError::invalid_data(
            fmt::format("device returned no data at offset {} of {} (expected up to {}); treating it as a stall, "
                        "not the end of the file",
                        offset + got, size_, ask)));
      }
      got += received;
    }
    sizer.record(got, device_->transfer_clock() - started);
    offset += got;
  }
  return offset;
}

}  // namespace quorvex
