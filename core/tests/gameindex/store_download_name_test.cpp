#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/gameindex/store_download.hpp"

namespace quorvex {
namespace {

TEST(SanitizeFileName, ReplacesTrimsAndCuts) {
  const std::string e_acute = "\xC3\xA9";  // two bytes, one character
  std::string long_accented;
  for (int i = 0; i < 200; ++i) long_accented += e_acute;
  std::string cut_accented;
  for (int i = 0; i < 180; ++i) cut_accented += e_acute;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Zelda: BotW?", "Zelda_ BotW_"},
      {"a\"b*c/d:e<f>g?h\\i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"  ..hidden ", "hidden"},
      {"", "download"},
      {" ... ", "download"},
      {". .", " ."},
      {"name.", "name."},
      {"\xE3\x80\x80\xE2\x80\x83game\xC2\xA0", "game"},  // ideographic, em and no-break spaces
      {"caf" + e_acute, "caf" + e_acute},
      {long_accented, cut_accented},
      {std::string(200, 'x'), std::string(180, 'x')},
      {std::string(179, 'x') + " y", std::string(179, 'x') + " "},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

TEST(StoreDownloadName, SegmentOrTitleWithGuessedExtension) {
  auto hit = [](std::string title, std::string link_type = {}) {
    GameHit h;
    h.gameSlug = "slug";
    h.title = std::move(title);
    h.linkType = std::move(link_type);
    return h;
  };
  struct Case {
    GameHit hit;
    std::string url, out;
  } cases[] = {
      {hit("T"), "https://h/files/Game%20Name.nsp?token=1", "Game%20Name.nsp"},
      {hit("Zelda: BotW?"), "https://h/dl/a.b", "Zelda_ BotW_.zip"},
      {hit("T", "magnet"), "https://h/dl/", "T.torrent"},
      {hit("T"), "magnet:?xt=urn:btih:abc", "T.torrent"},
      {hit("T"), "https://h/get/abcdef?name=x.pkg", "T.pkg"},
      {hit("T"), "https://h/get/abcdef?f=x.iso", "T.iso"},
      {hit("T"), "https://h/get/abcdef?f=x.ISO", "T.zip"},
      {hit("T"), "https://h/a.pkg/file", "T.pkg"},
      {hit(""), "https://h/x", "download.zip"},
      {hit("T"), "https://h/dl/ab.c", "T.zip"},
      {hit("T"), "https://h/dl/abc.d", "abc.d"},
      {hit("T"), "game.nsp", "game.nsp"},
      {hit("T"), "https://h/dl/..hidden.nsp", "hidden.nsp"},
      {hit("T"), "https://h/dl/" + std::string(196, 'a') + ".nsp", std::string(180, 'a')},
      {hit(std::string(200, 't')), "https://h/x", std::string(180, 't') + ".zip"},
  };
  for (const auto& c : cases) EXPECT_EQ(store_download_name(c.hit, c.url), c.out) << c.url;
}

TEST(ChooseDownloadLink, ScoreThenLaterWins) {
  auto link = [](std::string id, std::string type, std::vector<std::string> by, std::string url = "u") {
    return GameLink{std::move(id), "h", std::move(url), std::move(type), std::move(by)};
  };
  struct Case {
    std::vector<GameLink> links;
    std::string chosen;  // empty: none
  } cases[] = {
      {{link("ddl0", "ddl", {}), link("hoster12", "hoster", {"realdebrid"}), link("src", "source", {"realdebrid", "torbox"})},
       "hoster12"},
      {{link("a", "hoster", {}), link("b", "magnet", {})}, "b"},
      {{link("ddl10", "ddl", {"torbox"}), link("magnet12", "magnet", {"torbox"})}, "magnet12"},
      {{link("magnet12", "magnet", {"torbox"}), link("ddl10", "ddl", {"torbox"})}, "magnet12"},
      {{link("two", "ddl", {"torbox", "realdebrid"}), link("one", "magnet", {"torbox"})}, "two"},
      {{link("empty", "magnet", {"torbox", "realdebrid"}, ""), link("plain", "ddl", {})}, "plain"},
      {{link("Source", "Source", {}), link("ddl", "ddl", {})}, "Source"},
      {{link("s1", "source", {}), link("s2", "source", {"torbox"})}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    GameHit hit;
    hit.links = c.links;
    const GameLink* chosen = choose_download_link(hit);
    EXPECT_EQ(chosen ? chosen->id : "", c.chosen);
  }
}

}  // namespace
}  // namespace quorvex
