#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/gameindex/game_index.hpp"

namespace quorvex {
namespace {

using nlohmann::ordered_json;

TEST(GameIndexUrls, BaseTrimmedAndQueryEncoded) {
  struct Case {
    std::string base, query;
    std::uint32_t limit;
    std::string url;
  } cases[] = {
      {"http://idx//", "", 20, "http://idx/games?platform=switch&limit=20"},
      {"http://idx", "zelda botw", 5, "http://idx/games?platform=switch&limit=5&q=zelda%20botw"},
      {"http://idx/", "a/b", 20, "http://idx/games?platform=switch&limit=20&q=a%2Fb"},
      {"http://idx", "\xC3\xA9~-._", 1, "http://idx/games?platform=switch&limit=1&q=%C3%A9~-._"},
      {"http://idx", "  ", 4294967295U, "http://idx/games?platform=switch&limit=4294967295&q=%20%20"},
      {"", "", 0, "/games?platform=switch&limit=0"},
  };
  for (const auto& c : cases) EXPECT_EQ(game_search_url(c.base, c.query, c.limit), c.url);
  EXPECT_EQ(game_url("http://idx///", "a/b c"), "http://idx/games/a%2Fb%20c");
}

std::vector<std::string> slugs_titles_ids(const std::vector<GameHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.gameSlug + "|" + h.title + "|" + h.id);
  return out;
}

TEST(GameIndexSearchReply, ShapesGiveHitsOrNone) {
  struct Case {
    std::string reply;
    std::vector<std::string> hits;
  } cases[] = {
      {R"([{"slug":"super-mario-odyssey"}])", {"super-mario-odyssey|super mario odyssey|super-mario-odyssey"}},
      {R"({"games":[{"gameSlug":"a-b"},{"title":"no slug"},{"gameSlug":"c","size":1.5}]})", {"a-b|a b|a-b"}},
      {R"({"games":[{"gameSlug":"x","title":"X","id":"9"},{"gameSlug":"y","title":""}]})", {"x|X|9", "y|y|y"}},
      {R"({"total":3})", {}},
      {R"({"games":{"gameSlug":"a"}})", {}},
      {R"("games")", {}},
      {R"(42)", {}},
      {R"(null)", {}},
      {R"([1,"a",null])", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(slugs_titles_ids(game_hits_from_reply(ordered_json::parse(c.reply))), c.hits) << c.reply;
}

// A game read from its reply as "slug|title|link hosts", or "error: " and the error's text.
std::string read_game(const std::string& reply) {
  auto hit = game_from_reply(ordered_json::parse(reply));
  if (!hit) return "error: " + hit.error().text();
  std::string out = hit->gameSlug + "|" + hit->title + "|";
  for (const auto& link : hit->links) out += link.host + ";";
  return out;
}

TEST(GameIndexGameReply, GameAndLinkShapes) {
  struct Case {
    std::string reply, out;
  } cases[] = {
      {R"({"game":{"gameSlug":"g","links":[{"host":"h1","url":"u"}]},"links":[{"host":"h2","url":"u"}]})", "g|g|h2;"},
      {R"({"game":{"gameSlug":"g"},"game_links":[{"host":"h3","url":"u"}]})", "g|g|h3;"},
      {R"({"game":{"gameSlug":"g"},"links":[{"host":"h4","url":"u"}],"game_links":[{"host":"h5","url":"u"}]})",
       "g|g|h4;"},
      {R"({"game":{"gameSlug":"g","links":[{"host":"h1","url":"u"}]},"links":[{"host":"h2"}]})", "g|g|"},
      {R"({"game":{"gameSlug":"g","links":[{"host":"h1","url":"u"}]},"game_links":"none"})", "g|g|"},
      {R"({"game":{"gameSlug":"g","links":[{"host":"h1","url":"u"}]}})", "g|g|h1;"},
      {R"({"gameSlug":"the-game","title":"","links":[{"host":"h6","url":"u"}]})", "the-game|the game|h6;"},
      {R"(["1","g","Title"])", "g|Title|"},
      {R"({"game":"zelda"})", "error: json: invalid type: string \"zelda\", expected struct GameHit"},
      {R"({"game":{"title":"T"}})", "error: json: missing field `gameSlug`"},
      {R"({"links":[]})", "error: json: missing field `gameSlug`"},
      {R"([])", "error: json: invalid length 0, expected struct GameHit with 16 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_game(c.reply), c.out) << c.reply;
}

}  // namespace
}  // namespace quorvex
