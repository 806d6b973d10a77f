#include <gtest/gtest.h>

#include "../support/app_fixture.hpp"
#include "../../src/app/usb_console_json.hpp"

namespace quorvex::app {
namespace {

using testing::AppFixture;

TEST(UsbConsoleJson, NullOrProductAndSerial) {
  std::string none;
  write_usb_console_json(std::nullopt, none);
  EXPECT_EQ(none, "null");
  std::string one;
  write_usb_console_json(UsbConsole{"Nintendo Switch", "XAW\"1"}, one);
  EXPECT_EQ(one, R"({"product":"Nintendo Switch","serial":"XAW\"1"})");
}

class UsbCommands : public AppFixture {};

// This machine has no console in Tinfoil USB install mode (and may have no USB bus at all).
TEST_F(UsbCommands, TinfoilAttachedWithoutAConsoleIsNull) {
  CommandResult r = call("tinfoil_attached");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, "null");
}

}  // namespace
}  // namespace quorvex::app
