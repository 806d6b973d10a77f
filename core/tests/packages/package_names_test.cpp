#include <gtest/gtest.h>

#include "quorvex/packages/package_format.hpp"
#include "quorvex/packages/split_names.hpp"
#include "quorvex/packages/title_id.hpp"

namespace quorvex {
namespace {

TEST(PackageNames, FormatFromName) {
  struct Case {
    std::string_view name;
    PackageFormat format;
  };
  const Case cases[] = {
      {"game.nsp", PackageFormat::Nsp},
      {"GAME.NSP", PackageFormat::Nsp},
      {"game.xci", PackageFormat::Xci},
      {"game.nsz", PackageFormat::Nsz},
      {"game.XCZ", PackageFormat::Xcz},
      {"tool.nro", PackageFormat::Nro},
      {"game.nsp.03", PackageFormat::Nsp},  // split parts keep their format
      {"game.xci.01", PackageFormat::Xci},
      {"a.nsp.xci", PackageFormat::Nsp},    // nsp is tested first
      {"game.nro.00", PackageFormat::Unknown},  // nro by the ending only
      {"notes.txt", PackageFormat::Unknown},
      {"nsp", PackageFormat::Unknown},
      {"", PackageFormat::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(format_from_name(c.name), c.format) << c.name;
}

TEST(PackageNames, FormatNamesAndField) {
  EXPECT_EQ(package_format_name(PackageFormat::Xcz), "xcz");
  EXPECT_EQ(package_format_name(PackageFormat::Unknown), "unknown");
  std::string out = "{";
  write_package_format_field(PackageFormat::Nro, out);
  EXPECT_EQ(out, R"({"format":"nro")");
}

TEST(PackageNames, TitleIdFromName) {
  struct Case {
    std::string_view name;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"Game [0100ABCDEF012000][EU].nsp", "0100abcdef012000"},
      {"x 0100aaaabbbbcccc [0100ddddeeeeffff].nsp", "0100ddddeeeeffff"},  // bracketed wins
      {"10100aaaabbbbccccd.nsp", "0100aaaabbbbcccc"},                    // bare run inside a longer one
      {"0100aaaabbbbcccc", "0100aaaabbbbcccc"},                          // 16 bytes: bare only
      {"[0100aaaabbbbccc]", std::nullopt},                               // 15 digits in brackets
      {"0100aaaabbbbccc", std::nullopt},                                 // shorter than 16
      {"[0100AAAABBBBCCCZ].nsp", std::nullopt},                          // not all hex
      {"[0200aaaabbbbcccc] 0100111122223333.nsp", "0100111122223333"},   // must begin 0100
      {"game.nsp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(title_id_from_name(c.name), c.id) << c.name;
}

TEST(PackageNames, SplitPartIndexAndBaseName) {
  struct Case {
    std::string_view name;
    std::optional<unsigned> index;
    std::string_view base;
  };
  const Case cases[] = {
      {"game.nsp.00", 0, "game.nsp"},
      {"GAME.XCI.07", 7, "GAME.XCI"},
      {"game.iso.99", 99, "game.iso"},
      {"tool.nro.00", 0, "tool.nro"},
      {".nsp.00", 0, ".nsp"},  // the stem ".nsp" is not empty
      {"game.nsp.03", 3, "game.nsp"},
      {"game.nsp", std::nullopt, "game.nsp"},
      {"game.nsp.5", std::nullopt, "game.nsp.5"},
      {"game.nsp.100", std::nullopt, "game.nsp.100"},
      {"game.zip.00", std::nullopt, "game.zip.00"},
      {"game.nsp.0a", std::nullopt, "game.nsp.0a"},
      {".00", std::nullopt, ".00"},
      {"game.nsp.00.tmp", std::nullopt, "game.nsp.00.tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_part_index(c.name), c.index) << c.name;
    EXPECT_EQ(split_base_name(c.name), c.base) << c.name;
  }
  EXPECT_EQ(split_part_path("/d/game.nsp", 3), "/d/game.nsp.03");
  EXPECT_EQ(split_part_path("/d/game.nsp", 100), "/d/game.nsp.100");
}

}  // namespace
}  // namespace quorvex
