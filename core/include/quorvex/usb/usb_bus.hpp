#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvex {

// How a USB operation failed; the text is the layer's own wording.
enum class UsbFault : std::uint8_t {
  Failed,
  Disconnected,
  Cancelled,  // time-out or an explicit cancel
};

struct UsbError {
  UsbFault fault = UsbFault::Failed;
  std::string text;
};

template <class T>
using UsbResult = std::expected<T, UsbError>;

struct UsbDeviceInfo {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::optional<std::string> product;
  std::optional<std::string> serial;
  // Where the device sits, so that the bus can find it again to open it.
  std::uint8_t bus_number = 0;
  std::uint8_t address = 0;
};

enum class UsbTransferType : std::uint8_t { Control, Isochronous, Bulk, Interrupt };

struct UsbEndpointInfo {
  std::uint8_t address = 0;  // bit 7 set: IN (device to host)
  UsbTransferType type = UsbTransferType::Bulk;
  std::uint16_t max_packet_size = 512;
};

struct UsbInterfaceInfo {
  std::uint8_t number = 0;
  std::uint8_t alternate_setting = 0;
  std::vector<UsbEndpointInfo> endpoints;
};

[[nodiscard]] constexpr bool usb_endpoint_is_in(std::uint8_t address) { return (address & 0x80) != 0; }

// What one bulk transfer moved; `length` counts bytes moved even when it ended in an error.
struct UsbTransferResult {
  std::size_t length = 0;
  std::optional<UsbError> error;
};

// A transfer waits at most its time-out; past it the transfer is cancelled and waited for
// until it comes back, ending with UsbFault::Cancelled and the bytes already moved.
class UsbBulkIn {
 public:
  virtual ~UsbBulkIn() = default;
  virtual UsbTransferResult read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
  // Ends the pending transfer, from any thread, as UsbFault::Cancelled.
  virtual void cancel() = 0;
  [[nodiscard]] virtual std::uint16_t max_packet_size() const = 0;
};

class UsbBulkOut {
 public:
  virtual ~UsbBulkOut() = default;
  virtual UsbTransferResult write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) = 0;
  virtual void cancel() = 0;
};

// An opened device. Claimed interfaces are released and the device closed on destruction;
// endpoints opened from it must be destroyed first.
class UsbDevice {
 public:
  virtual ~UsbDevice() = default;
  [[nodiscard]] virtual UsbResult<void> claim_interface(std::uint8_t number) = 0;
  // The interface's descriptor in its current alternate setting.
  [[nodiscard]] virtual std::optional<UsbInterfaceInfo> interface_descriptor(std::uint8_t number) = 0;
  [[nodiscard]] virtual UsbResult<std::unique_ptr<UsbBulkIn>> open_bulk_in(std::uint8_t interface,
                                                                           std::uint8_t address) = 0;
  [[nodiscard]] virtual UsbResult<std::unique_ptr<UsbBulkOut>> open_bulk_out(std::uint8_t interface,
                                                                             std::uint8_t address) = 0;
};

class UsbBus {
 public:
  virtual ~UsbBus() = default;
  // Attached devices in enumeration order; nothing is opened.
  [[nodiscard]] virtual UsbResult<std::vector<UsbDeviceInfo>> devices() = 0;
  [[nodiscard]] virtual UsbResult<std::unique_ptr<UsbDevice>> open(const UsbDeviceInfo& device) = 0;
};

// The checks every implementation makes before it opens a bulk endpoint; none means usable.
[[nodiscard]] std::optional<UsbError> check_bulk_endpoint(const UsbInterfaceInfo& interface, std::uint8_t address,
                                                          bool want_in, bool already_open);

// The bus of the attached hardware (libusb).
[[nodiscard]] std::unique_ptr<UsbBus> make_system_usb_bus();

}  // namespace quorvex
