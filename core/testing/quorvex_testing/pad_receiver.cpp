#include "quorvex_testing/pad_receiver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace quorvex::testing {
namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  return addr;
}

}  // namespace

PadDatagram decode_pad_datagram(std::span<const std::uint8_t> d) {
  PadDatagram out;
  out.size = d.size();
  if (d.size() < 44) return out;
  out.magic.assign(d.begin(), d.begin() + 4);
  out.version = le16(&d[4]);
  out.active = d[6];
  out.reserved = d[7];
  out.buttons = le32(&d[8]);
  out.left_x = static_cast<std::int16_t>(le16(&d[12]));
  out.left_y = static_cast<std::int16_t>(le16(&d[14]));
  out.right_x = static_cast<std::int16_t>(le16(&d[16]));
  out.right_y = static_cast<std::int16_t>(le16(&d[18]));
  for (std::size_t i = 0; i < out.motion.size(); ++i) {
    const std::uint32_t bits = le32(&d[20 + 4 * i]);
    std::memcpy(&out.motion[i], &bits, 4);
  }
  return out;
}

PadReceiver::PadReceiver() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in addr = loopback(0);
  EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

PadReceiver::~PadReceiver() { ::close(fd_); }

std::optional<std::vector<std::uint8_t>> PadReceiver::receive(int wait_ms) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, wait_ms) != 1) return std::nullopt;
  std::vector<std::uint8_t> buf(512);
  const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
  if (n < 0) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::optional<PadDatagram> PadReceiver::next(int wait_ms) {
  const auto bytes = receive(wait_ms);
  if (!bytes) return std::nullopt;
  return decode_pad_datagram(*bytes);
}

bool PadReceiver::nothing_more() {
  const int tx = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in addr = loopback(port_);
  ::sendto(tx, "marker", 6, 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::close(tx);
  const auto next = receive();
  return next && std::string(next->begin(), next->end()) == "marker";
}

}  // namespace quorvex::testing
