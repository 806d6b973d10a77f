#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvex::testing {

// What sys-con reads from one datagram, decoded field by field.
struct PadDatagram {
  std::string magic;
  std::uint16_t version = 0;
  std::uint8_t active = 0;
  std::uint8_t reserved = 0;
  std::uint32_t buttons = 0;
  std::int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0;
  std::array<float, 6> motion{};
  std::size_t size = 0;  // bytes received

  bool operator==(const PadDatagram&) const = default;
};

// The fields of a datagram of at least 44 bytes; of a shorter one only its size.
[[nodiscard]] PadDatagram decode_pad_datagram(std::span<const std::uint8_t> bytes);

// A UDP socket on 127.0.0.1 at a port of the system's choice, standing in for sys-con.
class PadReceiver {
 public:
  PadReceiver();
  ~PadReceiver();
  PadReceiver(const PadReceiver&) = delete;
  PadReceiver& operator=(const PadReceiver&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // One datagram, or nothing within the wait.
  std::optional<std::vector<std::uint8_t>> receive(int wait_ms = 5000);
  // The next datagram decoded, or nothing within the wait.
  std::optional<PadDatagram> next(int wait_ms = 5000);
  // Loopback delivers in order: when a marker sent now is the next datagram, nothing else was sent before it.
  bool nothing_more();

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace quorvex::testing
