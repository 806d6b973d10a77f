#include "quorvex/library/installed_titles.hpp"

#include <gtest/gtest.h>

#include "quorvex/mtp/mtp_connection.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"

namespace quorvex {
namespace {

using testing::FakeMtpOp;
using testing::FakeMtpResponder;
using testing::ScopedFakeMtp;

TEST(TitleFromMtpEntry, NameIdFormatAndCover) {
  const auto title = title_from_mtp_entry({"Game [0100ABCDEF012000][EU].nsp", "/Game [0100ABCDEF012000][EU].nsp", false, 42},
                                          " https://covers.test/ ");
  EXPECT_EQ(title, (LibraryEntry{"Game [0100ABCDEF012000][EU].nsp", "0100abcdef012000", 42, LibraryKind::Installed,
                                 PackageFormat::Nsp, "Installed games", "/Game [0100ABCDEF012000][EU].nsp",
                                 "https://covers.test/switch/repo/COV/0100ABCDEF012000.JPG"}));

  const auto part = title_from_mtp_entry({"big [0100000000001000].xci.01", "/big [0100000000001000].xci.01", false, 7}, "");
  EXPECT_EQ(part.name, "big [0100000000001000].xci");
  EXPECT_EQ(part.title_id, "0100000000001000");
  EXPECT_EQ(part.format, PackageFormat::Xci);
  EXPECT_EQ(part.cover, std::nullopt);  // no base, no cover

  const auto plain = title_from_mtp_entry({"Homebrew Menu", "/Homebrew Menu", false, 0}, "https://covers.test");
  EXPECT_EQ(plain.title_id, std::nullopt);
  EXPECT_EQ(plain.cover, std::nullopt);
  EXPECT_EQ(plain.format, PackageFormat::Unknown);
}

class InstalledTitles : public ::testing::Test {
 protected:
  InstalledTitles() : games_(console_.add_storage("Installed games")) { console_.add_storage("SD Card"); }

  Result<std::vector<LibraryEntry>> list() {
    auto conn = connect_mtp("");
    if (!conn) return fail(conn.error());
    return list_installed_titles(*conn, "https://covers.test");
  }

  FakeMtpResponder console_;
  std::uint32_t games_;
  ScopedFakeMtp bus_{console_};
};

TEST_F(InstalledTitles, FilesOfTheRootSortedByLoweredName) {
  console_.add_file(games_, "b.nsp", "bb");
  console_.add_file(games_, "A.nsp", "a");
  console_.add_file(games_, "a.xci", "aaa");
  console_.add_file(games_, "x.NSP", "");  // equal when lowered: the responder's order stays
  console_.add_file(games_, "X.nsp", "");
  console_.add_file(games_, "Zelda [0100000000010000].nsp", "z");
  console_.set_listed_size(games_, "Zelda [0100000000010000].nsp", 14'000'000'000ULL);
  console_.add_folder(games_, "Folder");
  console_.add_file(games_, "Folder/inner.nsp", "below the root");

  const auto titles = list();
  ASSERT_TRUE(titles) << titles.error().text();
  std::vector<std::string> names;
  for (const auto& t : *titles) names.push_back(t.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.nsp", "a.xci", "b.nsp", "x.NSP", "X.nsp", "Zelda [0100000000010000].nsp"}));
  EXPECT_EQ(titles->back(), (LibraryEntry{"Zelda [0100000000010000].nsp", "0100000000010000", 14'000'000'000ULL,
                                          LibraryKind::Installed, PackageFormat::Nsp, "Installed games",
                                          "/Zelda [0100000000010000].nsp",
                                          "https://covers.test/switch/repo/COV/0100000000010000.JPG"}));
  EXPECT_EQ((*titles)[1].size, 3U);
}

TEST_F(InstalledTitles, ListingErrorsReachTheCaller) {
  console_.fail(FakeMtpOp::List, MtpError(MtpErrorKind::Disconnected));
  const auto failed = list();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "MTP list: device disconnected");
}

TEST(InstalledTitlesWithoutStorage, NamesTheMissingStorage) {
  FakeMtpResponder console;
  console.add_storage("SD Card");
  ScopedFakeMtp bus(console);
  auto conn = connect_mtp("");
  ASSERT_TRUE(conn);
  const auto titles = list_installed_titles(*conn, "");
  ASSERT_FALSE(titles);
  EXPECT_EQ(titles.error().text(),
            "device required: the responder has no 'Installed games' storage; check its MTP storage settings");
}

}  // namespace
}  // namespace quorvex
