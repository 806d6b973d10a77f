/*
 * Tests inspect_package, which reads a file's name and leading bytes and returns a PackageInfo
 * with path, name, size, format, title id and split-part details, and write_package_info_json,
 * which writes that record as JSON. A byte signature in the content, where one fits, decides the
 * format; otherwise the extension does. Split parts report how many parts their set holds. Links
 * are followed while the path text is kept, names that are not UTF-8 are repaired, and anything
 * but a regular file is refused.
 */
#include "quorvex/packages/package_info.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using testing::SpecialFile;
using testing::TempDir;
using testing::write_file;

// Builds size zero bytes with bytes written at offset, so a signature can be placed anywhere
// inside a file of a chosen length.
std::string with_bytes_at(std::size_t size, std::size_t offset, std::string_view bytes) {
  std::string s(size, '\0');
  s.replace(offset, bytes.size(), bytes);
  return s;
}

const std::string zstd_magic = "\x28\xB5\x2F\xFD";

TEST(InspectPackage, ContentRefinesTheFormatOfTheName) {
  struct Case {
    std::string name;
    std::string content;
    PackageFormat format;
  };
  // HEAD placed at offset 256 gives Xci only when all four bytes fit; cut.bin shifts it to 255 and
  // cart.bin keeps only HEA, so both stay Unknown. Compressed content gives Xcz only for a .xcz
  // name; .nsp and .xci both give Nsz. Where no signature matches, as in empty.nsp, the extension
  // decides.
  const Case cases[] = {
      {"game.nsp", "not a header", PackageFormat::Nsp},
      {"x.xci", with_bytes_at(12, 0, "PFS0"), PackageFormat::Nsp},      // content wins over the name
      {"short.xci", with_bytes_at(11, 0, "PFS0"), PackageFormat::Xci},  // PFS0 needs 12 bytes
      {"x.nsp", zstd_magic + "rest", PackageFormat::Nsz},
      {"x.xcz", zstd_magic, PackageFormat::Xcz},
      {"x.xci", zstd_magic, PackageFormat::Nsz},
      {"three.bin", zstd_magic.substr(0, 3), PackageFormat::Unknown},
      {"empty.nsp", "", PackageFormat::Nsp},
      {"cart.bin", with_bytes_at(259, 256, "HEA"), PackageFormat::Unknown},
      {"cut.bin", with_bytes_at(259, 255, "HEAD"), PackageFormat::Unknown},
      {"cart.nsp", with_bytes_at(260, 256, "HEAD"), PackageFormat::Xci},
      {"big.bin", with_bytes_at(1 << 16, 0x100, "HEAD"), PackageFormat::Xci},
      {"pfs.bin", "PFS0" + with_bytes_at(300, 252, "HEAD"), PackageFormat::Nsp},  // first match wins
      {"tool.nro", with_bytes_at(64, 16, "NRO0"), PackageFormat::Nro},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const auto path = (dir / c.name).string();
    write_file(path, c.content);
    const auto info = inspect_package(path);
    ASSERT_TRUE(info) << c.name << ": " << info.error().text();
    EXPECT_EQ(info->format, c.format) << c.name;
    EXPECT_EQ(info->size, c.content.size()) << c.name;
    EXPECT_EQ(info->name, c.name);
    EXPECT_EQ(info->path, path);
    // Whole files are never parts and count no set.
    EXPECT_FALSE(info->is_part);
    EXPECT_EQ(info->parts, 0U);
  }
}

TEST(InspectPackage, WholePackageWithTitleId) {
  TempDir dir;
  const auto path = (dir / "Game [0100ABCDEF012000][EU].nsp").string();
  write_file(path, "PFS0 and more bytes");
  const auto info = inspect_package(path);
  ASSERT_TRUE(info);
  // The title id is taken from the 16 hex digits in brackets and lower-cased. 19 is the length of
  // "PFS0 and more bytes".
  const PackageInfo expected{path, "Game [0100ABCDEF012000][EU].nsp", 19, PackageFormat::Nsp, "0100abcdef012000", 0,
                             false};
  EXPECT_EQ(*info, expected);

  std::string json;
  write_package_info_json(*info, json);
  // The JSON keys come in a fixed order, and the format is written as its lower-case name.
  EXPECT_EQ(json, R"({"path":")" + path +
                      R"(","name":"Game [0100ABCDEF012000][EU].nsp","size":19,"format":"nsp",)"
                      R"("title_id":"0100abcdef012000","parts":0,"is_part":false})");
}

TEST(InspectPackage, SplitPartCountsItsSet) {
  TempDir dir;
  const std::string base = (dir / "Big [0100000000001000].xci").string();
  // .03 is missing, so the set runs from .00 to .02 and counts 3, even though .04 exists. The .01
  // part's format comes from the name before the part suffix.
  for (const char* suffix : {".00", ".01", ".02", ".04"}) write_file(base + suffix, "no header here");

  const auto info = inspect_package(base + ".01");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format, PackageFormat::Xci);
  EXPECT_TRUE(info->is_part);
  EXPECT_EQ(info->parts, 3U);  // .00 to .02; the gap ends the set
  EXPECT_EQ(info->title_id, "0100000000001000");
  // size is this part's own size, 14 bytes, not the size of the whole set.
  EXPECT_EQ(info->size, 14U);

  std::filesystem::remove(base + ".00");
  const auto without_first = inspect_package(base + ".02");
  ASSERT_TRUE(without_first);
  EXPECT_TRUE(without_first->is_part);
  // Without .00 the file is still recognised as a part, but no set is counted.
  EXPECT_EQ(without_first->parts, 0U);
}

TEST(InspectPackage, NroPartIsUnknownButAPart) {
  TempDir dir;
  write_file(dir / "tool.nro.00", "x");
  const auto info = inspect_package((dir / "tool.nro.00").string());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format, PackageFormat::Unknown);
  EXPECT_TRUE(info->is_part);
  EXPECT_EQ(info->parts, 1U);
}

TEST(InspectPackage, FollowsLinksAndKeepsThePathText) {
  TempDir dir;
  write_file(dir / "real.bin", with_bytes_at(400, 0, "PFS0"));
  std::filesystem::create_symlink(dir / "real.bin", dir / "link.xci");
  // The "/./" is kept in path as given. The name comes from the link, while the size (400) and the
  // PFS0 format come from the file it points to.
  const std::string path = dir.path().string() + "/./link.xci";
  const auto info = inspect_package(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->path, path);
  EXPECT_EQ(info->name, "link.xci");
  EXPECT_EQ(info->size, 400U);
  EXPECT_EQ(info->format, PackageFormat::Nsp);
}

TEST(InspectPackage, NamesThatAreNotUtf8AreReplaced) {
  TempDir dir;
  // 0xFF is never valid in UTF-8. It is replaced by U+FFFD, encoded as EF BF BD, in both name and
  // path.
  const std::string path = dir.path().string() + "/g\xFF.nsp";
  write_file(path, "");
  const auto info = inspect_package(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->name, "g\xEF\xBF\xBD.nsp");
  EXPECT_EQ(info->path, dir.path().string() + "/g\xEF\xBF\xBD.nsp");
  EXPECT_EQ(info->format, PackageFormat::Nsp);
}

TEST(InspectPackage, MissingFileIsTheSystemsError) {
  TempDir dir;
  const auto missing = inspect_package((dir / "missing.nsp").string());
  ASSERT_FALSE(missing);
  // A missing file is not refused as invalid data: the error carries the system's own message.
  EXPECT_EQ(missing.error().text(), "io: No such file or directory (os error 2)");
}

// A FIFO that nobody writes would hold a plain open for ever: returning at all is the point.
TEST(InspectPackage, AnythingButARegularFileIsRefused) {
  TempDir dir;
  // Each special-file kind is refused with the path in the message; the test passes only if each
  // call returns at all.
  for (const SpecialFile kind : testing::special_files) {
    SCOPED_TRACE(std::string(special_file_name(kind)));
    const std::string path = (dir / (std::string(special_file_name(kind)) + ".nsp")).string();
    testing::make_special_file(kind, path);
    const auto info = inspect_package(path);
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error().text(), "invalid data: " + path + " is not a regular file");
  }
}

}  // namespace
}  // namespace quorvex
