#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/gameindex/game_index.hpp"
#include "quorvex_testing/scripted_http_server.hpp"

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

using testing::ScriptedHttpServer;
using testing::ScriptedReply;

TEST(GameIndexClient, RequestsAndTheirFailures) {
  ScriptedHttpServer server;
  server.route("GET", "/games", ScriptedReply::json(R"({"games":[{"gameSlug":"zelda-botw","rawgRating":4}]})"));
  auto hits = search_game_index(server.base() + "//", "zelda botw", 20);
  ASSERT_TRUE(hits) << hits.error().text();
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].title, "zelda botw");
  EXPECT_EQ((*hits)[0].rawgRating, 4.0);
  auto sent = server.requests().back();
  EXPECT_EQ(sent.target, "/games?platform=switch&limit=20&q=zelda%20botw");
  EXPECT_EQ(sent.header("Authorization"), nullptr);

  server.route("GET", "/games/*", ScriptedReply::json(R"({"game":{"slug":"a/b"},"links":[{"host":"h","url":"u"}]})"));
  auto game = fetch_game_links(server.base(), "a/b");
  ASSERT_TRUE(game) << game.error().text();
  EXPECT_EQ(game->links.size(), 1u);
  EXPECT_EQ(server.requests().back().target, "/games/a%2Fb");

  struct Case {
    ScriptedReply reply;
    std::string error;
  } failures[] = {
      {ScriptedReply::json(R"({"error":"none"})", 404), server.url("/games/x") + ": status code 404"},
      {ScriptedReply::text("<html>index</html>"), "io: Failed to read JSON: "},
      {ScriptedReply::json(R"({"game":{"gameSlug":"x","gameSlug":"y"}})"), "json: duplicate field `gameSlug`"},
      {ScriptedReply::json(R"({"game":{"slug":"x","gameSlug":"y"}})"), "json: duplicate field `gameSlug`"},
  };
  for (const auto& f : failures) {
    server.route("GET", "/games/x", f.reply);
    auto failed = fetch_game_links(server.base(), "x");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().text().starts_with(f.error)) << failed.error().text();
  }
  // A search absorbs what a game fetch refuses.
  server.route("GET", "/games", ScriptedReply::json(R"([{"gameSlug":"x","gameSlug":"y"},{"slug":"ok"}])"));
  hits = search_game_index(server.base(), "", 5);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0].gameSlug, "ok");
  server.route("GET", "/games", ScriptedReply::text("not json"));
  EXPECT_FALSE(search_game_index(server.base(), "", 5));

  // An empty base makes a relative address, which the client refuses without sending anything.
  auto count = server.requests().size();
  auto relative = search_game_index("", "", 20);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().kind(), ErrorKind::Request);
  EXPECT_EQ(server.requests().size(), count);
}

}  // namespace
}  // namespace quorvex
