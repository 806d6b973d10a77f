#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using testing::AppFixture;

// What one datagram says, decoded field by field.
struct Datagram {
  std::string magic;
  std::uint16_t version = 0;
  std::uint8_t active = 0;
  std::uint32_t buttons = 0;
  std::int16_t lx = 0, ly = 0, rx = 0, ry = 0;
  float gravity = 0;
  std::size_t size = 0;

  bool operator==(const Datagram&) const = default;
};

template <class T>
T little(const std::uint8_t* p) {
  T v{};
  std::memcpy(&v, p, sizeof v);  // this machine is little-endian, as the wire is
  return v;
}

// A UDP socket on 127.0.0.1 at a free port, standing in for sys-con.
class PadReceiver {
 public:
  PadReceiver() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~PadReceiver() { ::close(fd_); }

  [[nodiscard]] std::uint16_t port() const { return port_; }

  // The next datagram, or none within the wait.
  std::optional<Datagram> next(int wait_ms = 5000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) != 1) return std::nullopt;
    std::uint8_t buf[128];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0) return std::nullopt;
    Datagram d;
    d.size = static_cast<std::size_t>(n);
    if (n < 44) return d;
    d.magic.assign(reinterpret_cast<char*>(buf), 4);
    d.version = little<std::uint16_t>(buf + 4);
    d.active = buf[6];
    d.buttons = little<std::uint32_t>(buf + 8);
    d.lx = little<std::int16_t>(buf + 12);
    d.ly = little<std::int16_t>(buf + 14);
    d.rx = little<std::int16_t>(buf + 16);
    d.ry = little<std::int16_t>(buf + 18);
    d.gravity = little<float>(buf + 24);
    return d;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

class PadCommands : public AppFixture {
 protected:
  json target(json extra = json::object()) {
    extra["addr"] = "127.0.0.1";
    extra["port"] = receiver_.port();
    return extra;
  }
  // The three datagrams of one send, which must be identical.
  Datagram three_same() {
    std::vector<Datagram> got;
    for (int i = 0; i < 3; ++i)
      if (auto d = receiver_.next()) got.push_back(*d);
    EXPECT_EQ(got.size(), 3u);
    if (got.empty()) return {};
    for (const Datagram& d : got) EXPECT_TRUE(d == got[0]);
    return got[0];
  }
  PadReceiver receiver_;
};

TEST_F(PadCommands, ButtonsAndSticksReachSysConThreeTimes) {
  EXPECT_EQ(call_ok("pad_set", target({{"buttons", {" A ", "HOME", "a"}}, {"left", {2, -3}}, {"right", {0.5, 0}}})),
            nullptr);
  Datagram d = three_same();
  EXPECT_EQ(d.size, 44u);
  EXPECT_EQ(d.magic, "SCNP");
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.active, 1);
  EXPECT_EQ(d.buttons, (1u << 2) | (1u << 26));
  EXPECT_EQ(d.lx, 32767);
  EXPECT_EQ(d.ly, -32767);
  EXPECT_EQ(d.rx, 16384);
  EXPECT_EQ(d.ry, 0);
  EXPECT_FLOAT_EQ(d.gravity, 9.80665f);
  EXPECT_FALSE(receiver_.next(50).has_value());
}

TEST_F(PadCommands, SticksMayBeLeftOutOrNull) {
  EXPECT_EQ(call_ok("pad_set", target({{"buttons", json::array()}, {"right", nullptr}})), nullptr);
  Datagram d = three_same();
  EXPECT_EQ(d.active, 1);
  EXPECT_EQ(d.buttons, 0u);
  EXPECT_EQ(d.lx, 0);
  EXPECT_EQ(d.rx, 0);
}

TEST_F(PadCommands, ReleaseSendsTheAllZeroState) {
  EXPECT_EQ(call_ok("pad_release", target()), nullptr);
  Datagram d = three_same();
  EXPECT_EQ(d.active, 0);
  EXPECT_EQ(d.buttons, 0u);
}

TEST_F(PadCommands, FailuresSendNothing) {
  struct Case {
    const char* name;
    json args;
    std::string expected;
  };
  const Case cases[] = {
      {"pad_set", target({{"buttons", {"a", "Start"}}}), "invalid data: unknown button 'start'"},
      {"pad_set", json{{"addr", "   "}, {"port", receiver_.port()}, {"buttons", {"a"}}},
       "device required: sys-con address is not set in Settings"},
      {"pad_release", json{{"addr", ""}, {"port", receiver_.port()}},
       "device required: sys-con address is not set in Settings"},
      {"pad_set", target({{"buttons", {"a"}}, {"left", {1}}}),
       "invalid args `left` for command `pad_set`: invalid length 1, expected a tuple of size 2"},
      {"pad_set", json{{"addr", "127.0.0.1"}, {"port", 70000}, {"buttons", {"a"}}},
       "invalid args `port` for command `pad_set`: invalid value: integer `70000`, expected u16"},
      {"pad_set", json{{"addr", "127.0.0.1"}, {"port", receiver_.port()}},
       "invalid args `buttons` for command `pad_set`: command pad_set missing required key buttons"},
  };
  for (const Case& c : cases) {
    CommandResult r = call(c.name, c.args);
    ASSERT_FALSE(r.has_value()) << c.expected;
    EXPECT_EQ(r.error(), c.expected);
  }
  EXPECT_FALSE(receiver_.next(50).has_value());
}

}  // namespace
}  // namespace quorvex::app
