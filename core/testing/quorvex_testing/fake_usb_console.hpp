#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/usb/usb_bus.hpp"

namespace quorvex::testing {

// One bulk OUT transfer as the console received it.
struct FakeWrite {
  std::size_t size = 0;
  std::string bytes;  // empty for large writes when the console discards data
};

// The response header of one range and the writes that carried its data.
struct RangeReply {
  std::string header;
  std::vector<FakeWrite> writes;
};

// The console's end of one fake USB device. By default a console in Tinfoil USB install mode with
// one interface holding bulk OUT 0x01 and bulk IN 0x81; the test plays the console through the
// methods below while the code under test drives the PC's end through the UsbBus interface.
class FakeUsbConsole {
 public:
  explicit FakeUsbConsole(UsbDeviceInfo info);

  // Device set-up; change before the PC opens the device.
  UsbDeviceInfo info;
  UsbInterfaceInfo interface;
  bool has_interface = true;  // false: claimable, but without a descriptor
  std::optional<UsbError> open_error;
  std::optional<UsbError> claim_error;

  // --- the console's side ---
  // One transfer to the PC; an empty one is a zero-length packet.
  void send(std::string_view bytes);
  // One transfer that moves these bytes and then ends by time-out, as a cancelled transfer that
  // had already received some packets does.
  void send_then_time_out(std::string_view bytes);
  // A 32-byte "TUC0" command header (or any other magic).
  void send_command(std::uint32_t id, std::string_view magic = "TUC0");
  // Command header, range header and name, as three transfers.
  void send_range_request(std::uint32_t command, std::string_view name, std::uint64_t offset, std::uint64_t size);
  // The next transfer the PC wrote; none when nothing came within the time-out.
  std::optional<FakeWrite> next_write(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads and checks the "TUL0" header and the list after it; returns the titles.
  std::vector<std::string> read_title_list();
  // The response header and the writes carrying `data_bytes` of data (padded: zero block, chunk, ...).
  RangeReply read_reply(std::uint64_t data_bytes, bool padded);
  // True once the PC waits in a read with nothing left to read.
  bool wait_until_reading(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // True when no write arrives within the time.
  bool stays_quiet(std::chrono::milliseconds time = std::chrono::milliseconds(100));

  // The console stops taking data: the PC's writes wait until this is lifted, the transfer is
  // cancelled or its time-out passes (then they end as cancelled, having moved nothing).
  void stall_writes(bool stalled);
  // True once the PC waits in a stalled write.
  bool wait_until_write_stalls(std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // The device goes away: pending and later transfers fail as disconnected.
  void disconnect();
  // The device goes away when the PC attempts its n-th write from now.
  void disconnect_at_write(std::size_t n);
  // Zero-cost mode: writes above 4 KiB keep only their size.
  void discard_data(bool discard);
  [[nodiscard]] std::uint64_t bytes_received() const;

  // What the PC still holds open (devices, claimed interfaces, endpoints).
  [[nodiscard]] int open_devices() const;
  [[nodiscard]] int claimed_interfaces() const;
  [[nodiscard]] int open_endpoints() const;

  // --- the PC's side, used by the fake bus ---
  struct Shared;
  [[nodiscard]] const std::shared_ptr<Shared>& shared() const { return shared_; }

 private:
  std::shared_ptr<Shared> shared_;
};

// A bus whose devices are fake consoles (or other fake devices).
class FakeUsbBus final : public UsbBus {
 public:
  // A console in USB install mode unless other ids are given; bus 1, addresses counting up.
  FakeUsbConsole& add_device(std::uint16_t vendor_id = 0x057E, std::uint16_t product_id = 0x3000,
                             std::optional<std::string> product = "Nintendo Switch",
                             std::optional<std::string> serial = "XAW10000000000");
  std::optional<UsbError> enumeration_error;

  UsbResult<std::vector<UsbDeviceInfo>> devices() override;
  UsbResult<std::unique_ptr<UsbDevice>> open(const UsbDeviceInfo& device) override;

 private:
  std::list<FakeUsbConsole> consoles_;
};

// Checks a reply: the response header's fields, the write layout of the variant, and every data byte.
::testing::AssertionResult reply_matches(const RangeReply& reply, std::uint32_t command, std::uint64_t size_asked,
                                         std::string_view expected_data);

}  // namespace quorvex::testing
