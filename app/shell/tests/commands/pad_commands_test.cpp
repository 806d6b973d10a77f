#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "quorvex_testing/pad_receiver.hpp"

namespace quorvex::app {
namespace {

using nlohmann::json;
using quorvex::testing::PadDatagram;
using quorvex::testing::PadReceiver;
using testing::AppFixture;

class PadCommands : public AppFixture {
 protected:
  json target(json extra = json::object()) {
    extra["addr"] = "127.0.0.1";
    extra["port"] = receiver_.port();
    return extra;
  }
  // The three datagrams of one send, which must be identical.
  PadDatagram three_same() {
    std::vector<PadDatagram> got;
    for (int i = 0; i < 3; ++i)
      if (auto d = receiver_.next()) got.push_back(*d);
    EXPECT_EQ(got.size(), 3u);
    if (got.empty()) return {};
    for (const PadDatagram& d : got) EXPECT_TRUE(d == got[0]);
    return got[0];
  }
  PadReceiver receiver_;
};

TEST_F(PadCommands, ButtonsAndSticksReachSysConThreeTimes) {
  EXPECT_EQ(call_ok("pad_set", target({{"buttons", {" A ", "HOME", "a"}}, {"left", {2, -3}}, {"right", {0.5, 0}}})),
            nullptr);
  PadDatagram d = three_same();
  EXPECT_EQ(d.size, 44u);
  EXPECT_EQ(d.magic, "SCNP");
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.active, 1);
  EXPECT_EQ(d.buttons, (1u << 2) | (1u << 26));
  EXPECT_EQ(d.left_x, 32767);
  EXPECT_EQ(d.left_y, -32767);
  EXPECT_EQ(d.right_x, 16384);
  EXPECT_EQ(d.right_y, 0);
  EXPECT_FLOAT_EQ(d.motion[1], 9.80665f);  // gravity
  EXPECT_FALSE(receiver_.next(50).has_value());
}

TEST_F(PadCommands, SticksMayBeLeftOutOrNull) {
  EXPECT_EQ(call_ok("pad_set", target({{"buttons", json::array()}, {"right", nullptr}})), nullptr);
  PadDatagram d = three_same();
  EXPECT_EQ(d.active, 1);
  EXPECT_EQ(d.buttons, 0u);
  EXPECT_EQ(d.left_x, 0);
  EXPECT_EQ(d.right_x, 0);
}

TEST_F(PadCommands, ReleaseSendsTheAllZeroState) {
  EXPECT_EQ(call_ok("pad_release", target()), nullptr);
  PadDatagram d = three_same();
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
