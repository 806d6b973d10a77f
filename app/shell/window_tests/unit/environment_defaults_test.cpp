#include "environment_defaults.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "quorvex_testing/temp_dir.hpp"

namespace quorvex::window {
namespace {

bool has_entry_for(const std::vector<std::string>& environment, const std::string& name) {
  return std::ranges::any_of(environment, [&](const std::string& entry) { return entry.starts_with(name + "="); });
}

TEST(EnvironmentDefaults, AppliesHereButStaysOutOfProgramsTheDesktopOpens) {
  const testing::ScopedEnv unset("QUORVEX_TEST_DEFAULTED", std::nullopt);
  const testing::ScopedEnv other("QUORVEX_TEST_OTHER", "kept");
  set_default_env("QUORVEX_TEST_DEFAULTED", "1");

  ASSERT_NE(std::getenv("QUORVEX_TEST_DEFAULTED"), nullptr);
  EXPECT_STREQ(std::getenv("QUORVEX_TEST_DEFAULTED"), "1");
  const auto environment = environment_without_defaults();
  EXPECT_FALSE(has_entry_for(environment, "QUORVEX_TEST_DEFAULTED"));
  EXPECT_TRUE(std::ranges::find(environment, std::string("QUORVEX_TEST_OTHER=kept")) != environment.end());
}

TEST(EnvironmentDefaults, LeavesTheUsersOwnValueEverywhere) {
  const testing::ScopedEnv users("QUORVEX_TEST_USERS", "0");
  set_default_env("QUORVEX_TEST_USERS", "1");

  EXPECT_STREQ(std::getenv("QUORVEX_TEST_USERS"), "0");
  const auto environment = environment_without_defaults();
  EXPECT_TRUE(std::ranges::find(environment, std::string("QUORVEX_TEST_USERS=0")) != environment.end());
}

}  // namespace
}  // namespace quorvex::window
