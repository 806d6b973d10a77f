#include "quorvex/packages/split_package.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "quorvex/packages/split_names.hpp"
#include "quorvex_testing/file_size_limit.hpp"
#include "quorvex_testing/progress_recorder.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::pattern_bytes;
using testing::ProgressRecorder;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr std::uint64_t mib = 1024 * 1024;

std::vector<std::string> part_names(std::string_view base, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t n = 0; n < count; ++n) names.push_back(split_part_path(base, n));
  return names;
}

bool any_part_exists(std::string_view base) {
  for (std::size_t n = 0; n < max_split_parts; ++n)
    if (fs::exists(split_part_path(base, n))) return true;
  return false;
}

TEST(SplitPackage, PartsOfTheSplitSizeAndTheRest) {
  struct Case {
    std::uint64_t file_size;
    std::uint64_t split_size;
    std::vector<std::uint64_t> part_sizes;
  };
  const Case cases[] = {
      {10 * mib, 4 * mib, {4 * mib, 4 * mib, 2 * mib}},
      {12 * mib, 4 * mib, {4 * mib, 4 * mib, 4 * mib}},  // divides: no empty part
      {3 * mib + 5, 10 * mib, {3 * mib + 5}},            // larger than the file: one full copy
      {1000, 300, {300, 300, 300, 100}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string source = (dir / "game.nsp").string();
    const std::string content = pattern_bytes(c.file_size, static_cast<unsigned>(c.file_size));
    write_file(source, content);
    auto ctx = JobContext::standalone(5);
    ProgressRecorder progress(ctx);

    const auto parts = split_package(source, c.split_size, ctx);
    ASSERT_TRUE(parts) << parts.error().text();
    EXPECT_EQ(*parts, part_names(source, c.part_sizes.size()));
    std::string joined;
    for (std::size_t n = 0; n < parts->size(); ++n) {
      EXPECT_EQ(fs::file_size((*parts)[n]), c.part_sizes[n]) << (*parts)[n];
      joined += read_file((*parts)[n]);
    }
    EXPECT_TRUE(joined == content);
    EXPECT_FALSE(fs::exists(split_part_path(source, c.part_sizes.size())));

    const auto& reports = progress.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), (ProgressRecorder::Report{0, c.file_size}));
    EXPECT_EQ(reports.back(), (ProgressRecorder::Report{c.file_size, c.file_size}));
    for (std::size_t i = 1; i < reports.size(); ++i) {
      EXPECT_GE(reports[i].done, reports[i - 1].done);
      EXPECT_LE(reports[i].done - reports[i - 1].done, mib);
    }
  }
}

TEST(SplitPackage, CreatedPartsGetTheUsualPermissions) {
  TempDir dir;
  const std::string source = (dir / "game.nsp").string();
  write_file(source, "abc");
  const mode_t old_mask = ::umask(022);
  const auto parts = split_package(source, 2, JobContext::standalone(1));
  ::umask(old_mask);
  ASSERT_TRUE(parts);
  EXPECT_EQ(fs::status((*parts)[0]).permissions(), fs::perms(0644));
}

TEST(SplitPackage, EmptyFileGivesNoPart) {
  TempDir dir;
  const std::string source = (dir / "empty.nsp").string();
  write_file(source, "");
  auto ctx = JobContext::standalone(1);
  ProgressRecorder progress(ctx);
  const auto parts = split_package(source, 4 * mib, ctx);
  ASSERT_TRUE(parts);
  EXPECT_TRUE(parts->empty());
  EXPECT_FALSE(any_part_exists(source));
  EXPECT_EQ(progress.reports().back(), (ProgressRecorder::Report{0, 0}));
}

TEST(SplitPackage, RefusalsBeforeAnythingIsWritten) {
  TempDir dir;
  const std::string source = (dir / "game.nsp").string();
  write_file(source, std::string(101, 'x'));
  const auto ctx = JobContext::standalone(1);

  const auto zero = split_package(source, 0, ctx);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().text(), "invalid data: split size must be greater than zero");

  const auto too_many = split_package(source, 1, ctx);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(too_many.error().text(), "invalid data: splitting " + source +
                                         " at 1 bytes would make 101 parts, more than the 100 that can be merged "
                                         "back; choose a larger split size");
  EXPECT_FALSE(any_part_exists(source));

  const auto missing = split_package((dir / "missing.nsp").string(), 1, ctx);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "io: No such file or directory (os error 2)");
}

TEST(SplitPackage, OneHundredPartsAreAllowed) {
  TempDir dir;
  const std::string source = (dir / "game.nsp").string();
  write_file(source, std::string(100, 'x'));
  const auto parts = split_package(source, 1, JobContext::standalone(1));
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->size(), 100U);
  EXPECT_EQ(parts->back(), source + ".99");
  EXPECT_EQ(find_split_parts(source), *parts);
}

TEST(SplitPackage, CancelMidPartLeavesNoPart) {
  TempDir dir;
  const std::string source = (dir / "game.nsp").string();
  write_file(source, pattern_bytes(14 * mib));
  write_file(source + ".05", "stale part of an older split");
  const auto ctx = JobContext::standalone(42);
  // Part .03 covers 9 to 12 MiB.
  ProgressRecorder progress(ctx, [&](const auto& r) {
    if (r.done >= 10 * mib) ctx.request_cancel();
  });

  const auto parts = split_package(source, 3 * mib, ctx);
  ASSERT_FALSE(parts);
  EXPECT_TRUE(parts.error().is_cancelled());
  EXPECT_EQ(parts.error().job_id(), 42U);
  for (std::size_t n = 0; n < 5; ++n) EXPECT_FALSE(fs::exists(split_part_path(source, n))) << n;
  EXPECT_TRUE(fs::exists(source + ".05"));  // not made by this split
  EXPECT_LT(progress.reports().back().done, 11 * mib);
}

TEST(SplitPackage, SourceThatEndsEarlyRemovesItsParts) {
  TempDir dir;
  const std::string source = (dir / "game.nsp").string();
  write_file(source, pattern_bytes(6 * mib));
  const auto ctx = JobContext::standalone(1);
  ProgressRecorder progress(ctx, [&](const auto& r) {
    if (r.done == 3 * mib) fs::resize_file(source, 4 * mib);
  });

  const auto parts = split_package(source, 2 * mib, ctx);
  ASSERT_FALSE(parts);
  EXPECT_EQ(parts.error().text(), "invalid data: " + source + " ended early");
  EXPECT_FALSE(any_part_exists(source));
}

TEST(SplitPackage, FailingWriteRemovesThePartBeingWritten) {
  TempDir dir;
  const std::string source = (dir / "game.nsp").string();
  write_file(source, pattern_bytes(5 * mib));
  const int rc = testing::run_with_file_size_limit(mib + mib / 2, [&] {
    const auto parts = split_package(source, 2 * mib, JobContext::standalone(1));
    if (parts) return 1;
    if (parts.error().text() != "io: File too large (os error 27)") return 2;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(any_part_exists(source));
}

TEST(SplitPackage, FailingPartCreationRemovesTheEarlierParts) {
  TempDir dir;
  const std::string source = (dir / "game.nsp").string();
  write_file(source, pattern_bytes(5 * mib));
  fs::create_directory(source + ".01");
  const auto parts = split_package(source, 2 * mib, JobContext::standalone(1));
  ASSERT_FALSE(parts);
  EXPECT_EQ(parts.error().text(), "io: Is a directory (os error 21)");
  EXPECT_FALSE(fs::exists(source + ".00"));
  EXPECT_FALSE(fs::exists(source + ".02"));
}

TEST(FindSplitParts, StopsAtTheFirstGapOrNonFile) {
  TempDir dir;
  const std::string base = (dir / "x.nsp").string();
  EXPECT_TRUE(find_split_parts(base).empty());

  for (const char* suffix : {".00", ".01", ".03"}) write_file(base + suffix, "p");
  EXPECT_EQ(find_split_parts(base), part_names(base, 2));

  write_file(dir / "target", "p");
  fs::create_symlink(dir / "target", base + ".02");  // links are followed
  EXPECT_EQ(find_split_parts(base), part_names(base, 4));

  const std::string folder_base = (dir / "y.nsp").string();
  fs::create_directory(folder_base + ".00");
  write_file(folder_base + ".01", "p");
  EXPECT_TRUE(find_split_parts(folder_base).empty());
}

}  // namespace
}  // namespace quorvex
