#include <netdb.h>
#include <sys/socket.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "quorvex/pad/pad_sender.hpp"
#include "quorvex/pad/pad_state.hpp"
#include "quorvex_testing/pad_receiver.hpp"

namespace quorvex {
namespace {

using testing::decode_pad_datagram;
using testing::PadDatagram;
using testing::PadReceiver;

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::vector<std::uint8_t> receive_three_equal(PadReceiver& rx) {
  std::vector<std::uint8_t> first;
  for (int i = 0; i < 3; ++i) {
    const auto d = rx.receive();
    EXPECT_TRUE(d) << "datagram " << i;
    if (!d) return {};
    EXPECT_EQ(d->size(), 44U);
    if (i == 0) first = *d;
    EXPECT_EQ(*d, first);
  }
  EXPECT_TRUE(rx.nothing_more());
  return first;
}

TEST(PadSender, ButtonsAndSticksReachTheConsoleInThreeDatagrams) {
  PadReceiver rx;
  ASSERT_TRUE(send_pad_input("127.0.0.1", rx.port(), {"A", "  zr "}, PadStick{1.0F, -1.0F}, PadStick{0.5F, -0.5F}));
  const auto bytes = receive_three_equal(rx);
  ASSERT_EQ(bytes.size(), 44U);
  const std::vector<std::uint8_t> head = {0x53, 0x43, 0x4E, 0x50, 0x01, 0x00, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12), head);

  const PadDatagram d = decode_pad_datagram(bytes);
  EXPECT_EQ(d.magic, "SCNP");
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.active, 1);
  EXPECT_EQ(d.reserved, 0);
  EXPECT_EQ(d.buttons, 0x00040004U);
  EXPECT_EQ(d.left_x, 32767);
  EXPECT_EQ(d.left_y, -32767);
  EXPECT_EQ(d.right_x, 16384);
  EXPECT_EQ(d.right_y, -16384);
  EXPECT_EQ(le32(&bytes[24]), 0x411CE80AU);
  const float motion[6] = {0.0F, 9.80665F, 0.0F, 0.0F, 0.0F, 0.0F};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.motion[i], motion[i]) << i;
}

TEST(PadSender, ReleasedStateCarriesOnlyTheConstants) {
  PadReceiver rx;
  ASSERT_TRUE(send_pad_packet(" 127.0.0.1 ", rx.port(), PadState{}));
  const auto bytes = receive_three_equal(rx);
  ASSERT_EQ(bytes.size(), 44U);
  std::vector<std::uint8_t> expected(44, 0);
  const std::uint8_t fixed[] = {'S', 'C', 'N', 'P', 1, 0};
  std::memcpy(expected.data(), fixed, sizeof fixed);
  const std::uint8_t gravity[] = {0x0A, 0xE8, 0x1C, 0x41};
  std::memcpy(expected.data() + 24, gravity, sizeof gravity);
  EXPECT_EQ(bytes, expected);
}

TEST(PadSender, EveryButtonSetsItsBit) {
  struct Case {
    std::string_view name;
    unsigned bit;
  };
  const Case cases[] = {
      {"x", 1},      {"a", 2},       {"b", 3},      {"y", 4},        {"ls", 5},       {"lstick", 5},
      {"rs", 10},    {"rstick", 10}, {"l", 15},     {"r", 16},       {"zl", 17},      {"zr", 18},
      {"minus", 19}, {"-", 19},      {"plus", 20},  {"+", 20},       {"up", 21},      {"right", 22},
      {"down", 23},  {"left", 24},   {"capture", 25}, {"home", 26},  {"HOME", 26},    {" Home", 26},
  };
  for (const auto& c : cases) {
    const auto button = parse_pad_button(c.name);
    ASSERT_TRUE(button) << c.name;
    EXPECT_EQ(pad_button_mask(*button), 1U << c.bit) << c.name;
  }

  PadReceiver rx;
  ASSERT_TRUE(send_pad_input("127.0.0.1", rx.port(), {"home", "HOME", "up", "x"}, std::nullopt, std::nullopt));
  EXPECT_EQ(decode_pad_datagram(receive_three_equal(rx)).buttons, (1U << 26) | (1U << 21) | (1U << 1));

  ASSERT_TRUE(send_pad_input("127.0.0.1", rx.port(), {}, std::nullopt, std::nullopt));
  const PadDatagram empty = decode_pad_datagram(receive_three_equal(rx));
  EXPECT_EQ(empty.buttons, 0U);
  EXPECT_EQ(empty.active, 1);
}

TEST(PadSender, UnknownNamesAreRefusedAndNothingIsSent) {
  const auto start = parse_pad_button("  Start ");
  ASSERT_FALSE(start);
  EXPECT_EQ(start.error().text(), "invalid data: unknown button 'start'");
  EXPECT_FALSE(parse_pad_button(""));
  EXPECT_FALSE(parse_pad_button("a b"));

  const auto stick = parse_pad_stick(PadState{}, "Left", 0, 0);
  ASSERT_FALSE(stick);
  EXPECT_EQ(stick.error().text(), "invalid data: unknown stick 'left'");
  EXPECT_FALSE(parse_pad_stick(PadState{}, " l", 0, 0));  // stick names are not trimmed

  PadReceiver rx;
  const auto sent = send_pad_input("127.0.0.1", rx.port(), {"a", "turbo", "b"}, std::nullopt, std::nullopt);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().text(), "invalid data: unknown button 'turbo'");
  EXPECT_TRUE(rx.nothing_more());
}

TEST(PadSender, StickRoundingAndClamping) {
  struct Case {
    float v;
    std::int16_t axis;
  };
  const Case cases[] = {
      {1.0F, 32767},    {-1.0F, -32767},  {2.5F, 32767},   {-7.0F, -32767},
      {0.5F, 16384},    {-0.5F, -16384},  {0.00001F, 0},   {0.0F, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},        {std::numeric_limits<float>::infinity(), 32767},
      {-std::numeric_limits<float>::infinity(), -32767},
  };
  for (const auto& c : cases) {
    const auto state = parse_pad_stick(PadState{}, "R", c.v, -c.v);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->right_x, c.axis) << c.v;
    EXPECT_EQ(state->right_y, std::isnan(c.v) ? 0 : -c.axis) << c.v;
    EXPECT_EQ(state->left_x, 0);
  }
  PadState kept;
  kept.buttons = 6;
  kept.active = 1;
  const auto left = parse_pad_stick(kept, "l", 0.25F, 1.0F);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->buttons, 6U);
  EXPECT_EQ(left->active, 1);
  EXPECT_EQ(left->left_x, 8192);  // 8191.75
  EXPECT_EQ(left->left_y, 32767);
}

TEST(PadSender, AddressAndSendFailures) {
  const auto blank = send_pad_packet(" \t ", 56789, PadState{});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().text(), "device required: sys-con address is not set in Settings");

  // An IPv6 target from the IPv4 socket: resolved without any lookup, then refused by the send.
  const auto v6 = send_pad_packet("::1", 9, PadState{});
  ASSERT_FALSE(v6);
  EXPECT_EQ(v6.error().kind(), ErrorKind::Message);
  EXPECT_TRUE(v6.error().text().starts_with("sys-con ::1:9: ")) << v6.error().text();
}

TEST(PadSender, HostNamesAreResolved) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo("localhost", nullptr, &hints, &found) != 0 || found->ai_family != AF_INET) {
    if (found) ::freeaddrinfo(found);
    GTEST_SKIP() << "localhost does not resolve to IPv4 first here";
  }
  ::freeaddrinfo(found);
  PadReceiver rx;
  ASSERT_TRUE(send_pad_input("localhost", rx.port(), {"b"}, std::nullopt, std::nullopt));
  EXPECT_EQ(decode_pad_datagram(receive_three_equal(rx)).buttons, 1U << 3);
}

}  // namespace
}  // namespace quorvex
