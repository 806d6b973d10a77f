#include <filesystem>

#include <gtest/gtest.h>

#include "quorvex/library/cover_url.hpp"
#include "quorvex/library/library_entry.hpp"
#include "quorvex/library/local_packages.hpp"
#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::SpecialFile;
using testing::TempDir;
using testing::write_file;

TEST(CoverUrl, BuildsTheAddressFromATrimmedBaseAndAnUpperCaseId) {
  struct Case {
    std::string_view base;
    std::string_view id;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"https://covers.test", "0100abcdef012000", "https://covers.test/switch/repo/COV/0100ABCDEF012000.JPG"},
      {"  https://covers.test/// ", " 0100abcdef012000\t", "https://covers.test/switch/repo/COV/0100ABCDEF012000.JPG"},
      {"", "0100abcdef012000", std::nullopt},
      {" / ", "0100abcdef012000", std::nullopt},
      {"https://covers.test", "0100abcdef01200", std::nullopt},
      {"https://covers.test", "", std::nullopt},
      {"https://c.test", "0100abcdef0120\xC3\xA9", "https://c.test/switch/repo/COV/0100ABCDEF0120\xC3\x89.JPG"},
      {"https://c.test", "0100abcdef0120\xC3\x9F", "https://c.test/switch/repo/COV/0100ABCDEF0120SS.JPG"},
  };
  for (const auto& c : cases) EXPECT_EQ(cover_url(c.base, c.id), c.url) << c.base << " " << c.id;
}

TEST(LibraryEntries, SortByLoweredNameKeepingTheOrderOfEquals) {
  std::vector<LibraryEntry> entries;
  for (const char* name : {"b.nsp", "A.nsp", "a.xci", "\xC3\x84pfel.nsp", "apfel.nsp", "a.XCI"}) {
    LibraryEntry e;
    e.name = name;
    entries.push_back(e);
  }
  sort_library_entries(entries);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // "ä" sorts after every ASCII letter on its UTF-8 bytes; a.xci and a.XCI keep their order.
  EXPECT_EQ(names, (std::vector<std::string>{"A.nsp", "a.xci", "a.XCI", "apfel.nsp", "b.nsp", "\xC3\x84pfel.nsp"}));
}

TEST(LibraryEntries, JsonKeysInFieldOrder) {
  LibraryEntry e{"Game [0100ABCDEF012000].nsp", "0100abcdef012000", 12, LibraryKind::Installed, PackageFormat::Nsp,
                 "Installed games", "/Game [0100ABCDEF012000].nsp", "https://c/switch/repo/COV/0100ABCDEF012000.JPG"};
  LibraryEntry homebrew{"tool.nro", std::nullopt, 3, LibraryKind::Homebrew, PackageFormat::Nro, "local", "/d/tool.nro",
                        std::nullopt};
  std::string out;
  write_library_entries_json({e, homebrew}, out);
  EXPECT_EQ(out,
            R"([{"name":"Game [0100ABCDEF012000].nsp","title_id":"0100abcdef012000","size":12,"kind":"installed",)"
            R"("format":"nsp","location":"Installed games","path":"/Game [0100ABCDEF012000].nsp",)"
            R"("cover":"https://c/switch/repo/COV/0100ABCDEF012000.JPG"},)"
            R"({"name":"tool.nro","title_id":null,"size":3,"kind":"homebrew","format":"nro","location":"local",)"
            R"("path":"/d/tool.nro","cover":null}])");
  std::string empty;
  write_library_entries_json({}, empty);
  EXPECT_EQ(empty, "[]");
}

TEST(LocalPackages, ListsPackagesAndHomebrewOnly) {
  TempDir dir;
  write_file(dir / "game [0100AAAABBBBCCCC].nsp", "12345");
  write_file(dir / "tool.nro", "nro");
  write_file(dir / "notes.txt", "x");
  write_file(dir / "big.xci.00", "p");
  write_file(dir / "big.xci.01", "p");
  write_file(dir / ".hidden.XCZ", "hidden names stay");
  write_file(dir / "sub" / "inner.nsp", "below the folder");
  fs::create_directory(dir / "folder.nsp");

  const auto entries = list_local_packages(dir.path(), "https://covers.test/");
  ASSERT_EQ(entries.size(), 3U);
  const std::string root = dir.path().string();
  EXPECT_EQ(entries[0], (LibraryEntry{".hidden.XCZ", std::nullopt, 17, LibraryKind::Package, PackageFormat::Xcz, "local",
                                      root + "/.hidden.XCZ", std::nullopt}));
  EXPECT_EQ(entries[1],
            (LibraryEntry{"game [0100AAAABBBBCCCC].nsp", "0100aaaabbbbcccc", 5, LibraryKind::Package, PackageFormat::Nsp,
                          "local", root + "/game [0100AAAABBBBCCCC].nsp",
                          "https://covers.test/switch/repo/COV/0100AAAABBBBCCCC.JPG"}));
  EXPECT_EQ(entries[2], (LibraryEntry{"tool.nro", std::nullopt, 3, LibraryKind::Homebrew, PackageFormat::Nro, "local",
                                      root + "/tool.nro", std::nullopt}));

  EXPECT_EQ(list_local_packages(dir.path(), "")[1].cover, std::nullopt);
}

TEST(LocalPackages, LinksAreListedWithTheirOwnSize) {
  TempDir dir;
  write_file(dir / "store" / "real.bin", std::string(1000, 'x'));
  const fs::path target = dir / "store" / "real.bin";
  fs::create_symlink(target, dir / "linked.nsp");
  fs::create_symlink(dir / "nowhere.nsp", dir / "dangling.nsp");
  const auto entries = list_local_packages(dir.path(), "");
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].name, "linked.nsp");
  EXPECT_EQ(entries[0].size, target.string().size());
}

TEST(LocalPackages, NamesThatAreNotUtf8AreReplaced) {
  TempDir dir;
  write_file(dir.path().string() + "/g\xFE.nsz", "z");
  const auto entries = list_local_packages(dir.path().string() + "/", "");
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].name, "g\xEF\xBF\xBD.nsz");
  EXPECT_EQ(entries[0].path, dir.path().string() + "/g\xEF\xBF\xBD.nsz");
}

// The scan looks at names and metadata only: a FIFO that nobody writes, under a package's name, must neither
// hold it nor be listed.
TEST(LocalPackages, EntriesThatAreNoRegularFilesAreSkippedUnopened) {
  TempDir dir;
  write_file(dir / "game.nsp", "12345");
  for (const SpecialFile kind : testing::special_files)
    testing::make_special_file(kind, dir / (std::string(special_file_name(kind)) + ".nsp"));
  const auto entries = list_local_packages(dir.path(), "");
  ASSERT_EQ(entries.size(), 1U);
  EXPECT_EQ(entries[0].name, "game.nsp");
}

TEST(LocalPackages, AFolderThatCannotBeListedGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(list_local_packages(dir / "missing", "x").empty());
  write_file(dir / "file.nsp", "x");
  EXPECT_TRUE(list_local_packages(dir / "file.nsp", "x").empty());
}

}  // namespace
}  // namespace quorvex
