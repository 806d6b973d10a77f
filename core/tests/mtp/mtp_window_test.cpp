#include "quorvex/mtp/mtp_object_stream.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace quorvex {
namespace {

constexpr std::uint64_t MiB = 1ULL << 20;
constexpr std::uint64_t plenty = 100ULL << 30;

// Feeds the sizer windows that each take bytes / rate seconds, as a steady link would.
std::uint64_t settle(MtpWindowSizer& sizer, double bytes_per_second, int windows) {
  std::uint64_t window = sizer.next_window(plenty);
  for (int i = 0; i < windows; ++i) {
    sizer.record(window, std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(window) * 1e9 / bytes_per_second)));
    window = sizer.next_window(plenty);
  }
  return window;
}

TEST(MtpWindowSizer, FirstWindowIsEightMiB) {
  const MtpWindowSizer sizer;
  EXPECT_EQ(sizer.next_window(plenty), 8 * MiB);
  EXPECT_FALSE(sizer.rate());
}

TEST(MtpWindowSizer, SteadyTwentyMiBPerSecondSettlesAtFortyMiB) {
  MtpWindowSizer sizer;
  EXPECT_EQ(settle(sizer, 20.0 * MiB, 1), 40 * MiB);
  EXPECT_EQ(settle(sizer, 20.0 * MiB, 5), 40 * MiB);
}

TEST(MtpWindowSizer, SlowLinkStaysAtOneMiB) {
  MtpWindowSizer sizer;
  EXPECT_EQ(settle(sizer, 0.3 * MiB, 1), 1 * MiB);
  EXPECT_EQ(settle(sizer, 0.3 * MiB, 5), 1 * MiB);
}

TEST(MtpWindowSizer, EstimateIsTheMeanOfOldAndNew) {
  MtpWindowSizer sizer;
  sizer.record(10 * MiB, std::chrono::seconds(1));
  sizer.record(30 * MiB, std::chrono::seconds(1));
  EXPECT_DOUBLE_EQ(*sizer.rate(), 20.0 * MiB);
  EXPECT_EQ(sizer.next_window(plenty), 40 * MiB);
}

TEST(MtpWindowSizer, RoundsDownToWholeMiB) {
  MtpWindowSizer sizer;
  sizer.record(26 * MiB, std::chrono::seconds(10));  // 2.6 MiB/s -> 5.2 MiB
  EXPECT_EQ(sizer.next_window(plenty), 5 * MiB);
}

TEST(MtpWindowSizer, CutToTheBytesLeft) {
  MtpWindowSizer sizer;
  EXPECT_EQ(sizer.next_window(3), 3u);
  sizer.record(40 * MiB, std::chrono::seconds(1));
  EXPECT_EQ(sizer.next_window(5 * MiB + 7), 5 * MiB + 7);
  EXPECT_EQ(sizer.next_window(0), 0u);
}

TEST(MtpWindowSizer, CutTo32BitLength) {
  MtpWindowSizer sizer;
  sizer.record(100ULL << 30, std::chrono::seconds(1));
  EXPECT_EQ(sizer.next_window(plenty), 4294967295ULL);
}

TEST(MtpWindowSizer, EmptyOrInstantWindowsLeaveTheEstimate) {
  MtpWindowSizer sizer;
  sizer.record(0, std::chrono::seconds(1));
  sizer.record(8 * MiB, std::chrono::nanoseconds(0));
  EXPECT_FALSE(sizer.rate());
  EXPECT_EQ(sizer.next_window(plenty), 8 * MiB);
}

}  // namespace
}  // namespace quorvex
