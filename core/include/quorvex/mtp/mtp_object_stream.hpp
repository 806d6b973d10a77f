#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "quorvex/mtp/mtp_error.hpp"
#include "quorvex/mtp/mtp_initiator.hpp"

namespace quorvex {

inline constexpr std::uint64_t mtp_first_window_bytes = 8ULL << 20;
inline constexpr std::uint64_t mtp_min_window_bytes = 1ULL << 20;
inline constexpr std::uint64_t mtp_max_window_bytes = 4294967295ULL;  // a partial read's 32-bit length
inline constexpr std::chrono::seconds mtp_window_target{2};

// Sizes the partial-read windows of a download so each takes about two seconds.
// Pure: the caller measures and records each window.
class MtpWindowSizer {
 public:
  // The next window for this many bytes left: 8 MiB before any estimate, else the estimate
  // times two seconds rounded down to whole MiB and at least 1 MiB; never more than the bytes
  // left or 4294967295.
  [[nodiscard]] std::uint64_t next_window(std::uint64_t bytes_left) const;
  // A finished window; windows with no bytes or no measurable duration leave the estimate.
  void record(std::uint64_t bytes, std::chrono::nanoseconds duration);
  [[nodiscard]] std::optional<double> rate() const { return rate_; }

 private:
  std::optional<double> rate_;  // bytes per second
};

// One object read in order as a stream of pieces: partial reads in adaptive windows, or one
// whole-object read when the responder cannot read partially at the object's last byte.
class MtpObjectStream {
 public:
  // Reads the object's size (its ObjectInfo) and chooses how to read it.
  [[nodiscard]] static MtpResult<MtpObjectStream> open(MtpDevice& device, std::uint32_t handle);

  [[nodiscard]] std::uint64_t size() const { return size_; }
  [[nodiscard]] bool windowed() const { return windowed_; }

  // Hands every byte to sink in order and returns how many arrived. A sink answering false
  // ends the stream with Cancelled. An empty window before the end, or more bytes than a
  // window asked for, fail with InvalidData.
  [[nodiscard]] MtpResult<std::uint64_t> pump(const MtpPieceSink& sink);

 private:
  MtpObjectStream(MtpDevice& device, std::uint32_t handle, std::uint64_t size, bool windowed)
      : device_(&device), handle_(handle), size_(size), windowed_(windowed) {}

  [[nodiscard]] MtpResult<std::uint64_t> pump_windows(const MtpPieceSink& sink);
  [[nodiscard]] MtpResult<std::uint64_t> pump_whole(const MtpPieceSink& sink);

  MtpDevice* device_;
  std::uint32_t handle_;
  std::uint64_t size_;
  bool windowed_;
};

}  // namespace quorvex
