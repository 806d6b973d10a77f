#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quorvex/core/error.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex/usb/usb_bus.hpp"

namespace quorvex {

class UsbWriteWatch;
struct UsbWriteWatchStop {
  void operator()(UsbWriteWatch* watch) const;
};

// The console's device, opened, with interface 0 claimed and its bulk endpoint pair.
// Members are released in reverse order: the write watch, endpoints, then the interface and the device.
struct UsbLink {
  UsbLink() = default;
  UsbLink(UsbLink&&) noexcept = default;
  // An assignment would close the endpoints before the write watch that still uses them is stopped.
  UsbLink& operator=(UsbLink&&) = delete;

  std::unique_ptr<UsbDevice> device;
  std::unique_ptr<UsbBulkOut> out;  // PC to console
  std::unique_ptr<UsbBulkIn> in;    // console to PC
  // Reads ask for whole packets; what arrives beyond the bytes wanted waits here for the next read.
  std::vector<std::uint8_t> pending;
  std::vector<std::uint8_t> in_buffer;
  // File data on its way out; kept for the whole exchange so that ranges do not fault in fresh pages.
  std::vector<std::uint8_t> file_buffer;
  // Cancels the write in flight once the job is cancelled: one thread for the link's writes, started
  // by the first; a thread per write cost more than the write itself.
  std::unique_ptr<UsbWriteWatch, UsbWriteWatchStop> write_watch;
};

// Opens the device, claims interface 0 and opens the last bulk OUT and last bulk IN endpoint it lists.
[[nodiscard]] Result<UsbLink> open_usb_link(UsbBus& bus, const UsbDeviceInfo& device);

// Exactly n bytes from the console. Waits without limit while the job runs; a cancellation is
// noticed within about a second.
[[nodiscard]] Result<std::vector<std::uint8_t>> usb_read_exact(UsbLink& link, std::size_t n, const JobContext& job);
// One bulk OUT transfer of all the bytes, bounded by 30 seconds; a cancellation ends it within about
// a tenth of a second.
[[nodiscard]] Status usb_write_all(UsbLink& link, std::span<const std::uint8_t> bytes, const JobContext& job);

}  // namespace quorvex
