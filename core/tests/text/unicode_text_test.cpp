#include "quorvex/text/unicode_text.hpp"

#include <gtest/gtest.h>

namespace quorvex::text {
namespace {

TEST(UnicodeText, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space("  a b\t\n"), "a b");
  EXPECT_EQ(trim_white_space("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break and ideographic spaces
  EXPECT_EQ(trim_white_space(" \t "), "");
  EXPECT_EQ(trim_white_space(""), "");
}

TEST(UnicodeText, CaseMappings) {
  EXPECT_EQ(ascii_lowercase("GAME.\xC3\x84.NSP"), "game.\xC3\x84.nsp");
  EXPECT_EQ(unicode_lowercase("\xC3\x84PFEL Game"), "\xC3\xA4pfel game");
  EXPECT_EQ(unicode_lowercase("\xC4\xB0"), "i\xCC\x87");  // dotted capital I lowers to two code points
  EXPECT_EQ(unicode_uppercase("0100abcdef012000"), "0100ABCDEF012000");
  EXPECT_EQ(unicode_uppercase("stra\xC3\x9F" "e \xC3\xA9"), "STRASSE \xC3\x89");
  EXPECT_EQ(unicode_lowercase("A\xF0\x90\x80Z"), "a\xEF\xBF\xBDz");  // a cut sequence becomes one U+FFFD
}

}  // namespace
}  // namespace quorvex::text
