#include "quorvex/packages/split_package.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "quorvex/packages/split_names.hpp"
#include "quorvex_testing/file_size_limit.hpp"
#include "quorvex_testing/progress_recorder.hpp"
#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::pattern_bytes;
using testing::ProgressRecorder;
using testing::SpecialFile;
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
  const auto ctx = JobContext::standalone(42);
  // Part .03 covers 9 to 12 MiB.
  ProgressRecorder progress(ctx, [&](const auto& r) {
    if (r.done >= 10 * mib) ctx.request_cancel();
  });

  const auto parts = split_package(source, 3 * mib, ctx);
  ASSERT_FALSE(parts);
  EXPECT_TRUE(parts.error().is_cancelled());
  EXPECT_EQ(parts.error().job_id(), 42U);
  EXPECT_FALSE(any_part_exists(source));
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

// Another program makes a part name while the split runs: that file is left as it is, and the parts this
// split made are removed.
TEST(SplitPackage, APartMadeMeanwhileIsLeftAloneAndOursAreRemoved) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    std::string left;
  };
  const Case cases[] = {
      {"file", [](const fs::path& p) { write_file(p, "someone else's"); }, "someone else's"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "(folder)"},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }, "(link to nowhere)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string source = (dir / "game.nsp").string();
    const std::string content = pattern_bytes(5 * mib);
    write_file(source, content);
    const auto ctx = JobContext::standalone(1);
    ProgressRecorder progress(ctx, [&](const auto& r) {
      if (r.done == 2 * mib) c.make(source + ".01");
    });

    const auto parts = split_package(source, 2 * mib, ctx);
    ASSERT_FALSE(parts);
    EXPECT_EQ(parts.error().text(),
              "invalid data: " + source + ".01 already exists; remove or merge the existing parts first");
    EXPECT_EQ(testing::folder_snapshot(dir.path()),
              (std::map<std::string, std::string>{{"game.nsp", content}, {"game.nsp.01", c.left}}));
  }
}

// Parts already on disk, from an older split or from nobody's split, would be rewritten or joined with the
// new ones: the split is refused before it makes anything, and every file stays as it was.
TEST(SplitPackage, ExistingPartNamesRefuseTheSplit) {
  struct Case {
    std::string what;
    std::uint64_t source_size;
    std::vector<std::pair<std::string, std::string>> before;  // besides the source
    std::string first_existing;
  };
  const Case cases[] = {
      {"an older, finer split", 3 * mib, {{".00", "old 0"}, {".01", "old 1"}, {".02", "old 2"}}, ".00"},
      {"an unrelated file", 3 * mib, {{".00", "victim's own bytes"}}, ".00"},
      {"a stale later part only", 3 * mib, {{".05", "stale"}}, ".05"},
      {"the last part name", 3 * mib, {{".99", "last"}}, ".99"},
      {"an empty source", 0, {{".01", "stale"}}, ".01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string source = (dir / "victim.nsp").string();
    write_file(source, pattern_bytes(c.source_size));
    for (const auto& [suffix, bytes] : c.before) write_file(source + suffix, bytes);
    const auto before = testing::folder_snapshot(dir.path());
    auto ctx = JobContext::standalone(1);
    ProgressRecorder progress(ctx);

    const auto parts = split_package(source, 4 * mib, ctx);
    ASSERT_FALSE(parts);
    EXPECT_EQ(parts.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(parts.error().text(), "invalid data: " + source + c.first_existing +
                                        " already exists; remove or merge the existing parts first");
    EXPECT_EQ(testing::folder_snapshot(dir.path()), before);
    EXPECT_TRUE(progress.reports().empty());
  }
  // Other kinds of entry hold the name just as well.
  for (const SpecialFile kind : testing::special_files) {
    SCOPED_TRACE(std::string(special_file_name(kind)));
    TempDir dir;
    const std::string source = (dir / "game.nsp").string();
    write_file(source, "abc");
    testing::make_special_file(kind, source + ".00");
    const auto before = testing::folder_snapshot(dir.path());
    const auto parts = split_package(source, 2, JobContext::standalone(1));
    ASSERT_FALSE(parts);
    EXPECT_EQ(parts.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(testing::folder_snapshot(dir.path()), before);
  }
}

// The re-split: parts .00 to .02 at 1 MiB, then the default size. The second split must not leave a set that
// merges into 5 MiB for a 3 MiB source.
TEST(SplitPackage, SplittingAgainKeepsTheFirstSetWhole) {
  TempDir dir;
  const std::string source = (dir / "g.nsp").string();
  const std::string content = pattern_bytes(3 * mib);
  write_file(source, content);
  const auto ctx = JobContext::standalone(1);
  const auto first = split_package(source, mib, ctx);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 3U);
  const auto before = testing::folder_snapshot(dir.path());

  const auto again = split_package(source, 4095 * mib, ctx);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(),
            "invalid data: " + source + ".00 already exists; remove or merge the existing parts first");
  EXPECT_EQ(testing::folder_snapshot(dir.path()), before);
  std::string joined;
  for (const auto& part : find_split_parts(source)) joined += read_file(part);
  EXPECT_TRUE(joined == content);
}

// A FIFO that nobody writes would hold a plain open for ever: returning at all is the point.
TEST(SplitPackage, SourceThatIsNoRegularFileIsRefusedAndNothingIsTouched) {
  for (const SpecialFile kind : testing::special_files) {
    SCOPED_TRACE(std::string(special_file_name(kind)));
    TempDir dir;
    const std::string source = (dir / "p.nsp").string();
    testing::make_special_file(kind, source);
    write_file(source + ".00", "not this split's");  // the failed split of a folder once removed it
    const auto before = testing::folder_snapshot(dir.path());
    const auto parts = split_package(source, mib, JobContext::standalone(1));
    ASSERT_FALSE(parts);
    EXPECT_EQ(parts.error().text(), "invalid data: " + source + " is not a regular file");
    EXPECT_EQ(testing::folder_snapshot(dir.path()), before);
  }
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
