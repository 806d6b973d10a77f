/*
 * Tests merge_split_parts, which joins numbered split parts into one package. It copies into
 * "{out}.part" and then renames that file over the output. A ProgressRecorder callback runs during
 * the copy; the tests use it both to check the reports and to inject events mid-merge, such as
 * removing a part, swapping in a FIFO, cancelling, creating a folder or starting a second merge.
 * Inputs come from make_parts, find_split_parts and split_package. The tests check what each
 * outcome leaves behind: refusals leave the folder untouched, failures during the copy remove the
 * temporary file, and a failed rename keeps it.
 */
#include "quorvex/packages/merge_split_parts.hpp"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "quorvex/packages/split_names.hpp"
#include "quorvex/packages/split_package.hpp"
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

// Writes base.00, base.01, ... with the given sizes and returns the joined content.
std::string make_parts(const std::string& base, const std::vector<std::uint64_t>& sizes) {
  std::string joined;
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    // Each part gets its own pattern seed, so a part that is missing, repeated or out of order
    // changes the joined content.
    const std::string content = pattern_bytes(sizes[n], static_cast<unsigned>(n + 7));
    write_file(split_part_path(base, n), content);
    joined += content;
  }
  return joined;
}

TEST(MergeSplitParts, JoinsThroughATemporaryFileAndKeepsTheParts) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  // The sizes 2097152 + 2097152 + 524291 give 4718595 bytes. The last part is not a whole MiB, so
  // the final progress step is a partial one.
  const std::string joined = make_parts(base, {2 * mib, 2 * mib, mib / 2 + 3});
  const std::string out = (dir / "out.nsp").string();
  // The existing output must end up replaced by the rename, not appended to or left in place.
  write_file(out, "an older file, replaced");
  const auto ctx = JobContext::standalone(9);
  bool temp_seen_while_copying = false;
  ProgressRecorder progress(ctx, [&](const auto& r) {
    // .part is checked only while 0 < done < total, that is, while data is actually being copied.
    if (r.done > 0 && r.done < r.total) temp_seen_while_copying = fs::exists(out + ".part");
  });

  const auto parts = find_split_parts(base);
  ASSERT_EQ(parts.size(), 3U);
  const auto written = merge_split_parts(parts, out, ctx);
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(*written, joined.size());
  EXPECT_TRUE(read_file(out) == joined);
  EXPECT_TRUE(temp_seen_while_copying);
  EXPECT_FALSE(fs::exists(out + ".part"));
  // Merging neither removes nor renames the parts: the same set is still found afterwards.
  EXPECT_EQ(find_split_parts(base), parts);

  const auto& reports = progress.reports();
  EXPECT_EQ(reports.front(), (ProgressRecorder::Report{0, joined.size()}));
  EXPECT_EQ(reports.back(), (ProgressRecorder::Report{joined.size(), joined.size()}));
  // Consecutive reports are at most 1 MiB apart, so progress is reported at least once per MiB
  // copied, even across part boundaries.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i].done - reports[i - 1].done, mib);
}

TEST(MergeSplitParts, SplitThenMergeGivesTheSourceBack) {
  struct Case {
    std::uint64_t size;
    std::uint64_t split;
  };
  // The three cases are an exact multiple (three 3 MiB parts), one byte over (a fourth, 1-byte
  // part) and a 1-byte file split at 1 byte.
  for (const auto& c : {Case{9 * mib, 3 * mib}, Case{9 * mib + 1, 3 * mib}, Case{1, 1}}) {
    TempDir dir;
    const std::string source = (dir / "game.xci").string();
    const std::string content = pattern_bytes(c.size, 3);
    write_file(source, content);
    const auto ctx = JobContext::standalone(1);
    const auto parts = split_package(source, c.split, ctx);
    ASSERT_TRUE(parts);
    const auto written = merge_split_parts(*parts, (dir / "joined.xci").string(), ctx);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, c.size);
    EXPECT_TRUE(read_file(dir / "joined.xci") == content);
  }
}

TEST(MergeSplitParts, EmptyPartsJoinToAnEmptyFile) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  // Two zero-length parts still form a set; the merge must create an empty output rather than
  // fail.
  make_parts(base, {0, 0});
  const auto written = merge_split_parts(find_split_parts(base), (dir / "out.nsp").string(), JobContext::standalone(1));
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, 0U);
  EXPECT_EQ(fs::file_size(dir / "out.nsp"), 0U);
}

TEST(MergeSplitParts, RefusalsLeaveNoOutput) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  make_parts(base, {10, 10});
  const auto parts = find_split_parts(base);
  const auto ctx = JobContext::standalone(1);

  const auto none = merge_split_parts({}, (dir / "out.nsp").string(), ctx);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "invalid data: no split parts to merge");

  // base + ".05" is not among the parts, and "OTHER.XCI.00" has a different base and upper-case
  // letters. Both are refused, so the check is on the name's split-part shape, not on membership
  // of this set.
  for (const std::string& out : {base + ".05", (dir / "OTHER.XCI.00").string()}) {
    const auto into_part = merge_split_parts(parts, out, ctx);
    ASSERT_FALSE(into_part);
    EXPECT_EQ(into_part.error().text(), "invalid data: output path is a split part; choose a whole package name");
    // The refusal comes before any file is opened: neither the output nor its temporary file
    // exists afterwards.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".part"));
  }
  EXPECT_FALSE(fs::exists(dir / "out.nsp"));
}

TEST(MergeSplitParts, RefusesASetWithAMissingPartBeforeALaterOne) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  make_parts(base, {10, 10, 10, 10});
  // With .02 removed, .00, .01 and .03 remain. find_split_parts stops at the gap, which is why it
  // returns two parts.
  fs::remove(base + ".02");
  const std::string out = (dir / "out.nsp").string();
  const auto ctx = JobContext::standalone(1);

  // What the merge job and tool pass: the parts up to the gap.
  const auto found = find_split_parts(base);
  ASSERT_EQ(found.size(), 2U);
  // The merge looks past the last listed part and refuses because a later part exists, so a set
  // cut short by a gap is never joined as if it were whole.
  const auto gap = merge_split_parts(found, out, ctx);
  ASSERT_FALSE(gap);
  EXPECT_EQ(gap.error().text(),
            "invalid data: split set is incomplete: " + base + ".02 is missing but " + base + ".03 exists");

  const auto skipping = merge_split_parts({base + ".00", base + ".01", base + ".03"}, out, ctx);
  ASSERT_FALSE(skipping);
  EXPECT_EQ(skipping.error().kind(), ErrorKind::InvalidData);

  write_file(base + ".02", "back again");
  // With .02 restored but not listed, the set on disk is complete yet the list skips a part, which
  // gives the second form of the message.
  const auto unlisted = merge_split_parts({base + ".00", base + ".01", base + ".03"}, out, ctx);
  ASSERT_FALSE(unlisted);
  EXPECT_EQ(unlisted.error().text(),
            "invalid data: split set is incomplete: " + base + ".02 is not among the parts but " + base + ".03 is");

  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(out + ".part"));
}

TEST(MergeSplitParts, APartRemovedDuringTheMergeFailsAndRemovesTheTemporaryFile) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  make_parts(base, {mib, mib, mib});
  const std::string out = (dir / "out.nsp").string();
  const auto ctx = JobContext::standalone(1);
  ProgressRecorder progress(ctx, [&](const auto& r) {
    // The first report, at done == 0, comes after the parts were found but before any copying.
    // Removing .02 then makes opening that part fail with the system's error.
    if (r.done == 0) fs::remove(base + ".02");
  });

  const auto written = merge_split_parts(find_split_parts(base), out, ctx);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "io: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(out + ".part"));
  EXPECT_FALSE(fs::exists(out));
  // A failed merge removes only its own temporary file, never the parts.
  EXPECT_TRUE(fs::exists(base + ".00"));
}

TEST(MergeSplitParts, CancelRemovesTheTemporaryFileAndKeepsAnOldOutput) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  make_parts(base, {3 * mib, 3 * mib});
  const std::string out = (dir / "out.nsp").string();
  write_file(out, "old");
  const auto ctx = JobContext::standalone(77);
  ProgressRecorder progress(ctx, [&](const auto& r) {
    // The 4 MiB point falls inside the second 3 MiB part, so the cancel lands mid-copy.
    if (r.done >= 4 * mib) ctx.request_cancel();
  });

  const auto written = merge_split_parts(find_split_parts(base), out, ctx);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "job 77 was cancelled");
  EXPECT_FALSE(fs::exists(out + ".part"));
  // The rename is the only step that touches the output, so a cancelled merge leaves the old file
  // as it was.
  EXPECT_EQ(read_file(out), "old");
}

TEST(MergeSplitParts, FailingWriteRemovesTheTemporaryFile) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  make_parts(base, {mib, mib});
  const std::string out = (dir / "out.nsp").string();
  // A 1.5 MiB file size limit makes the write fail partway through the 2 MiB total. The lambda's
  // result encodes the outcome: 0 means it failed with the expected error, 1 means it succeeded,
  // and 2 means it failed with some other error.
  const int rc = testing::run_with_file_size_limit(mib + mib / 2, [&] {
    const auto written = merge_split_parts(find_split_parts(base), out, JobContext::standalone(1));
    if (written) return 1;
    if (written.error().text() != "io: File too large (os error 27)") return 2;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(out + ".part"));
  EXPECT_FALSE(fs::exists(out));
}

// This is the message for a leftover .part as large as all the parts together; the same text
// appears as the "whole size" case further down.
std::string whole_leftover_message(const std::string& out) {
  return "invalid data: " + out + ".part already exists and is as large as the parts together: if no merge into " +
         out + " is still running, rename it to " + out + ", as it holds the whole package";
}

// Something in the merge's way, made at the path given.
struct InTheWay {
  // Label used in SCOPED_TRACE to name the case in failures.
  std::string what;
  // Creates the obstacle at the output path before the merge runs.
  std::function<void(const fs::path&)> make;
};

// Merges the parts of base into out: refused with message, the folder as it was and no progress reported.
void expect_refused_leaving_all(const TempDir& dir, const std::string& base, const std::string& out,
                                const std::string& message) {
  // Comparing snapshots of the whole folder shows the refusal created, removed and changed
  // nothing, including the parts and any existing output or .part.
  const auto before = testing::folder_snapshot(dir.path());
  auto ctx = JobContext::standalone(1);
  // The recorder has no callback. Its empty report list proves the refusal came before the first
  // progress report.
  ProgressRecorder progress(ctx);

  const auto written = merge_split_parts(find_split_parts(base), out, ctx);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(written.error().text(), message);
  EXPECT_EQ(testing::folder_snapshot(dir.path()), before);
  EXPECT_TRUE(progress.reports().empty());
}

// A folder cannot be replaced by a file: the merge would copy everything, then fail on the rename.
TEST(MergeSplitParts, AFolderAsTheOutputIsRefusedBeforeAnythingIsCreated) {
  const InTheWay cases[] = {
      {"empty folder", [](const fs::path& p) { fs::create_directory(p); }},
      {"folder with a file", [](const fs::path& p) { write_file(p / "inside", "x"); }},
      {"link to a folder",
       [](const fs::path& p) {
         fs::create_directory(p.parent_path() / "real");
         // The link target "real" is relative, so it resolves next to the link. A link to a folder
         // is refused like a folder.
         fs::create_directory_symlink("real", p);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string base = (dir / "game.nsp").string();
    make_parts(base, {mib, 10});
    const std::string out = (dir / "whole.nsp").string();
    c.make(out);
    expect_refused_leaving_all(dir, base, out, "invalid data: " + out + " is a folder");
  }
}

TEST(MergeSplitParts, FailedRenameLeavesTheCompleteTemporaryFile) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  const std::string joined = make_parts(base, {mib, 50});
  const std::string out = (dir / "taken").string();
  const auto ctx = JobContext::standalone(1);
  // A folder that appears while the parts are copied is found only by the rename.
  ProgressRecorder progress(ctx, [&](const auto& r) {
    // Writing a file inside out makes out a non-empty folder once copying has started. The
    // up-front folder check has already passed, so only the rename can fail.
    if (r.done > 0 && !fs::exists(out)) write_file(fs::path(out) / "inside", "x");
  });

  const auto written = merge_split_parts(find_split_parts(base), out, ctx);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::Io);
  // The copy had finished, so the .part left by the failed rename holds the whole joined package.
  EXPECT_EQ(read_file(out + ".part"), joined);

  // What a failed rename leaves is the user's to look at: the next merge does not replace it, and says why.
  fs::remove_all(out);
  const auto again = merge_split_parts(find_split_parts(base), out, JobContext::standalone(1));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), whole_leftover_message(out));
  EXPECT_EQ(read_file(out + ".part"), joined);
}

// A FIFO that nobody writes would hold a plain open for ever: returning at all is the point.
TEST(MergeSplitParts, PartsThatAreNoRegularFilesAreRefusedBeforeAnythingIsWritten) {
  for (const SpecialFile kind : testing::special_files) {
    SCOPED_TRACE(std::string(special_file_name(kind)));
    TempDir dir;
    write_file(dir / "head.bin", "head");
    // The special file is named like a split part but is passed explicitly. The merge must detect
    // its type before opening it, because opening a FIFO nobody writes would block.
    const std::string odd = (dir / "odd.nsp.01").string();
    testing::make_special_file(kind, odd);
    const auto before = testing::folder_snapshot(dir.path());

    const auto written =
        merge_split_parts({(dir / "head.bin").string(), odd}, (dir / "out.bin").string(), JobContext::standalone(1));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text(), "invalid data: " + odd + " is not a regular file");
    EXPECT_EQ(testing::folder_snapshot(dir.path()), before);
  }
}

TEST(MergeSplitParts, APartSwappedForAFifoDuringTheMergeIsRefusedAndTheTemporaryFileGoes) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  make_parts(base, {mib, mib});
  const std::string out = (dir / "out.nsp").string();
  const auto ctx = JobContext::standalone(1);
  ProgressRecorder progress(ctx, [&](const auto& r) {
    // The parts were checked before the copy. Swapping .01 for a FIFO at the first report shows
    // each part is checked again when it is opened.
    if (r.done == 0) {
      fs::remove(base + ".01");
      testing::make_special_file(SpecialFile::Fifo, base + ".01");
    }
  });

  const auto written = merge_split_parts(find_split_parts(base), out, ctx);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().text(), "invalid data: " + base + ".01 is not a regular file");
  EXPECT_FALSE(fs::exists(out + ".part"));
  EXPECT_FALSE(fs::exists(out));
}

// "{out}.part" is not this merge's to replace or remove, whatever it is; only one as large as the parts
// together is worth renaming.
TEST(MergeSplitParts, AnExistingTemporaryNameIsRefusedKeptAndDescribed) {
  // total = 1048576 + 10 = 1048586, the size of the two parts built below. It is the number quoted
  // in each size advice: 5000 and 0 are short, and total + 1 = 1048587 is too large.
  constexpr std::uint64_t total = mib + 10;
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;
    std::string advice;  // after "{out}.part already exists and is "
  } cases[] = {
      {"whole size", [](const fs::path& p) { write_file(p, std::string(total, 'x')); },
       "as large as the parts together: if no merge into {out} is still running, rename it to {out}, as it holds "
       "the whole package"},
      {"short", [](const fs::path& p) { write_file(p, std::string(5000, 'x')); },
       "incomplete (5000 bytes, the parts hold 1048586): if no merge into {out} is still running, remove it"},
      {"empty", [](const fs::path& p) { write_file(p, ""); },
       "incomplete (0 bytes, the parts hold 1048586): if no merge into {out} is still running, remove it"},
      {"too large", [](const fs::path& p) { write_file(p, std::string(total + 1, 'x')); },
       "larger than the parts together (1048587 bytes, the parts hold 1048586): if no merge into {out} is still "
       "running, remove it"},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, "a folder, not a file: remove it"},
      {"link to a whole-size file",
       [](const fs::path& p) {
         write_file(p.parent_path() / "elsewhere", std::string(total, 'x'));
         fs::create_symlink("elsewhere", p);
       },
       "a link, not a file: remove it"},
      {"dangling link", [](const fs::path& p) { fs::create_symlink("nowhere", p); }, "a link, not a file: remove it"},
      {"FIFO", [](const fs::path& p) { testing::make_special_file(SpecialFile::Fifo, p); },
       "a FIFO, not a file: remove it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string base = (dir / "game.nsp").string();
    make_parts(base, {mib, 10});
    const std::string out = (dir / "out.nsp").string();
    // An existing output must survive the refusal unchanged, as the folder snapshot shows.
    write_file(out, "the old output");
    c.make(out + ".part");
    std::string advice = c.advice;
    // Every "{out}" placeholder in the advice is replaced by the output path; 5 is the length of
    // "{out}".
    for (std::size_t at; (at = advice.find("{out}")) != std::string::npos;) advice.replace(at, 5, out);
    expect_refused_leaving_all(dir, base, out, "invalid data: " + out + ".part already exists and is " + advice);
  }
}

// A second merge into the same output while the first still writes it (a double click): refused without
// advice that would break the first, which goes on to the whole package.
TEST(MergeSplitParts, ASecondMergeWhileTheFirstRunsLeavesItAlone) {
  TempDir dir;
  const std::string base = (dir / "game.nsp").string();
  const std::string joined = make_parts(base, {3 * mib, 3 * mib});
  const std::string out = (dir / "out.nsp").string();
  const auto ctx = JobContext::standalone(1);
  std::optional<std::string> second_error;
  ProgressRecorder progress(ctx, [&](const auto& r) {
    // The second merge runs only once, while the first merge's .part is partly written. It uses
    // its own JobContext, so it cannot cancel the first.
    if (r.done > 0 && r.done < r.total && !second_error) {
      const auto second = merge_split_parts(find_split_parts(base), out, JobContext::standalone(2));
      second_error = second ? "merged" : second.error().text();
    }
  });

  const auto written = merge_split_parts(find_split_parts(base), out, ctx);
  ASSERT_TRUE(written) << written.error().text();
  ASSERT_TRUE(second_error);
  // The partly written .part is smaller than the parts together, so the second merge gets the
  // "incomplete" advice, never the advice to rename.
  EXPECT_TRUE(second_error->starts_with("invalid data: " + out + ".part already exists and is incomplete ("))
      << *second_error;
  EXPECT_TRUE(second_error->ends_with("if no merge into " + out + " is still running, remove it")) << *second_error;
  // The first merge still completes and renames its .part, unaffected by the refused second one.
  EXPECT_EQ(read_file(out), joined);
  EXPECT_FALSE(fs::exists(out + ".part"));
}

}  // namespace
}  // namespace quorvex
