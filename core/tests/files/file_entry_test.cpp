#include "quorvex/files/file_entry.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvex {
namespace {

FileEntry file(std::string name) { return FileEntry{name, "/" + name, false, 0}; }
FileEntry folder(std::string name) { return FileEntry{name, "/" + name, true, 0}; }

std::vector<std::string> names(const std::vector<FileEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(ListingOrder, FoldersFirstThenUnicodeLowercasedNames) {
  std::vector<FileEntry> entries{file("b"), file("a.nsp"), file("B.nsp"), file("\xC3\x84"), folder("A")};
  sort_listing(entries);
  EXPECT_EQ(names(entries), (std::vector<std::string>{"A", "a.nsp", "b", "B.nsp", "\xC3\x84"}));
}

TEST(ListingOrder, EqualLoweredNamesKeepTheirOrder) {
  std::vector<FileEntry> one{file("Game"), file("game")};
  std::vector<FileEntry> other{file("game"), file("Game")};
  sort_listing(one);
  sort_listing(other);
  EXPECT_EQ(names(one), (std::vector<std::string>{"Game", "game"}));
  EXPECT_EQ(names(other), (std::vector<std::string>{"game", "Game"}));
}

TEST(ListingOrder, ComparatorAgreesWithTheSort) {
  EXPECT_TRUE(listing_order(folder("z"), file("a")));
  EXPECT_FALSE(listing_order(file("a"), folder("z")));
  EXPECT_TRUE(listing_order(file("ab"), file("ABC")));  // a prefix comes first
  EXPECT_FALSE(listing_order(file("Game"), file("game")));
  EXPECT_FALSE(listing_order(file("game"), file("Game")));
  // Non-ASCII capitals are lowered: Ä (U+00C4) sorts as ä, after z.
  EXPECT_TRUE(listing_order(file("z"), file("\xC3\x84")));
  // Greek capital sigma lowers to sigma, which sorts after omicron.
  EXPECT_TRUE(listing_order(file("\xCE\xBF"), file("\xCE\xA3")));
}

TEST(ListingOrder, StableSortWithTheComparatorGivesTheSameOrder) {
  std::vector<FileEntry> a{file("x"), folder("Y"), file("\xC3\x96l"), file("a"), folder("b"), file("X")};
  std::vector<FileEntry> b = a;
  sort_listing(a);
  std::ranges::stable_sort(b, listing_order);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace quorvex
