#include "quorvex/mtp/storage_kind.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace quorvex {
namespace {

struct ClassifyCase {
  std::string description;
  StorageKind kind;

  friend void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.description; }
};

class ClassifyStorage : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyStorage, GivesKind) { EXPECT_EQ(classify_storage(GetParam().description), GetParam().kind); }

INSTANTIATE_TEST_SUITE_P(Descriptions, ClassifyStorage,
                         ::testing::Values(ClassifyCase{"SD Card", StorageKind::Sd},
                                           ClassifyCase{"microSD", StorageKind::Sd},
                                           ClassifyCase{"microSD card", StorageKind::Sd},
                                           ClassifyCase{"NAND User", StorageKind::NandUser},
                                           ClassifyCase{"NAND System", StorageKind::NandSystem},
                                           ClassifyCase{"SD Card install", StorageKind::SdInstall},
                                           ClassifyCase{"NAND install", StorageKind::NandInstall},
                                           ClassifyCase{"Installed games", StorageKind::Installed},
                                           ClassifyCase{"Games on SD", StorageKind::Installed},
                                           ClassifyCase{"Saves", StorageKind::Saves},
                                           ClassifyCase{"Album", StorageKind::Album},
                                           ClassifyCase{"Photos", StorageKind::Album},
                                           ClassifyCase{"Game Card", StorageKind::Gamecard},
                                           ClassifyCase{"Gamecard", StorageKind::Gamecard},
                                           ClassifyCase{"System memory", StorageKind::Other},
                                           ClassifyCase{"", StorageKind::Other},
                                           // Only A to Z are lowered: the dotted capital I stays.
                                           ClassifyCase{"\xC4\xB0NSTALL", StorageKind::Other}));

struct ParseCase {
  std::string text;
  StorageKind kind;

  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.text; }
};

class ParseStorageKind : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseStorageKind, AcceptsName) {
  const auto kind = parse_storage_kind(GetParam().text);
  ASSERT_TRUE(kind.has_value()) << kind.error().text();
  EXPECT_EQ(*kind, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Names, ParseStorageKind,
                         ::testing::Values(ParseCase{"sd", StorageKind::Sd}, ParseCase{" NAND ", StorageKind::NandUser},
                                           ParseCase{"nand_user", StorageKind::NandUser},
                                           ParseCase{"nand_system", StorageKind::NandSystem},
                                           ParseCase{"install", StorageKind::SdInstall},
                                           ParseCase{"sd_install", StorageKind::SdInstall},
                                           ParseCase{"NAND_INSTALL", StorageKind::NandInstall},
                                           ParseCase{"Games", StorageKind::Installed},
                                           ParseCase{"installed", StorageKind::Installed},
                                           ParseCase{"saves", StorageKind::Saves},
                                           ParseCase{"album", StorageKind::Album},
                                           ParseCase{"gamecard", StorageKind::Gamecard},
                                           // Unicode white space: ideographic space, no-break space, tab.
                                           ParseCase{"\xE3\x80\x80sd\xC2\xA0\t", StorageKind::Sd}));

struct RefusedCase {
  std::string text;
  std::string message;

  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.text; }
};

class ParseStorageKindRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ParseStorageKindRefuses, WithInvalidData) {
  const auto kind = parse_storage_kind(GetParam().text);
  ASSERT_FALSE(kind.has_value());
  EXPECT_EQ(kind.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(kind.error().text(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Names, ParseStorageKindRefuses,
                         ::testing::Values(RefusedCase{"other", "invalid data: unknown storage 'other'"},
                                           RefusedCase{" SD Card ", "invalid data: unknown storage 'sd card'"},
                                           RefusedCase{"", "invalid data: unknown storage ''"},
                                           RefusedCase{"   ", "invalid data: unknown storage ''"}));

TEST(StorageKindNames, JsonAndDisplayNames) {
  const std::pair<StorageKind, std::pair<const char*, const char*>> table[] = {
      {StorageKind::Sd, {"sd", "SD card"}},
      {StorageKind::NandUser, {"nand_user", "NAND USER"}},
      {StorageKind::NandSystem, {"nand_system", "NAND SYSTEM"}},
      {StorageKind::SdInstall, {"sd_install", "SD install"}},
      {StorageKind::NandInstall, {"nand_install", "NAND install"}},
      {StorageKind::Installed, {"installed", "Installed games"}},
      {StorageKind::Saves, {"saves", "Saves"}},
      {StorageKind::Album, {"album", "Album"}},
      {StorageKind::Gamecard, {"gamecard", "Gamecard"}},
      {StorageKind::Other, {"other", "Other"}},
  };
  for (const auto& [kind, names] : table) {
    EXPECT_EQ(storage_kind_json_name(kind), names.first);
    EXPECT_EQ(storage_kind_display_name(kind), names.second);
  }
}

}  // namespace
}  // namespace quorvex
