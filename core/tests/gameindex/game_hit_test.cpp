#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "quorvex/gameindex/game_hit.hpp"

namespace quorvex {
namespace {

using nlohmann::ordered_json;

// A read record shown in the page's form, or "error: " and the error's text.
std::string read_hit(const std::string& json_text) {
  auto hit = game_hit_from_value(ordered_json::parse(json_text));
  return hit ? game_hit_to_json(*hit).dump() : "error: " + hit.error().text();
}

std::string written(const std::string& id, const std::string& slug, const std::string& rest = {}) {
  return R"({"id":")" + id + R"(","gameSlug":")" + slug +
         R"(","title":"","platform":"","source":"","host":"","url":"","linkType":"","supportedBy":[],)" +
         (rest.empty() ? R"("rawgCover":null,"cover":null,"rawgRating":null,"rawgReleased":null,"linkCount":0,"size":null)"
                       : rest) +
         "}";
}

TEST(GameHitReader, ObjectAndArrayForms) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"gameSlug":"zelda"})", written("", "zelda")},
      {R"({"slug":"zelda","other":{"x":1}})", written("", "zelda")},
      {R"({"id":"7","gameSlug":"a","rawgCover":null,"cover":null,"rawgRating":null,"rawgReleased":null,"size":null})",
       written("7", "a")},
      {R"({"gameSlug":"a","rawgRating":4,"linkCount":4294967295,"size":0,"cover":"c","rawgReleased":"2017-10-27"})",
       written("", "a", R"("rawgCover":null,"cover":"c","rawgRating":4.0,"rawgReleased":"2017-10-27","linkCount":4294967295,"size":0)")},
      {R"({"gameSlug":"a","links":[{"host":"h","url":"u"},["i","h2","u2","magnet",["torbox"]]]})",
       written("", "a",
               R"("rawgCover":null,"cover":null,"rawgRating":null,"rawgReleased":null,"linkCount":0,"size":null,)"
               R"("links":[{"id":"","host":"h","url":"u","linkType":"","supportedBy":[]},)"
               R"({"id":"i","host":"h2","url":"u2","linkType":"magnet","supportedBy":["torbox"]}])")},
      {R"({"gameSlug":"a","links":[]})", written("", "a")},
      {R"(["7","a"])", written("7", "a")},
      {R"(["7","a","","","","","","",[],null,null,2.5,null,3,12,[]])",
       written("7", "a", R"("rawgCover":null,"cover":null,"rawgRating":2.5,"rawgReleased":null,"linkCount":3,"size":12)")},
      // Failures.
      {R"({"title":"only a title"})", "error: json: missing field `gameSlug`"},
      {R"({"gameSlug":"a","slug":"b"})", "error: json: duplicate field `gameSlug`"},
      {R"({"gameSlug":"a","size":1.5})", "error: json: invalid type: floating point `1.5`, expected u64"},
      {R"({"gameSlug":"a","size":-1})", "error: json: invalid value: integer `-1`, expected u64"},
      {R"({"gameSlug":"a","linkCount":-1})", "error: json: invalid value: integer `-1`, expected u32"},
      {R"({"gameSlug":"a","linkCount":4294967296})", "error: json: invalid value: integer `4294967296`, expected u32"},
      {R"({"gameSlug":"a","title":null})", "error: json: invalid type: null, expected a string"},
      {R"({"gameSlug":null})", "error: json: invalid type: null, expected a string"},
      {R"({"gameSlug":"a","supportedBy":null})", "error: json: invalid type: null, expected a sequence"},
      {R"({"gameSlug":"a","supportedBy":["x",1]})", "error: json: invalid type: integer `1`, expected a string"},
      {R"({"gameSlug":"a","rawgRating":"4"})", "error: json: invalid type: string \"4\", expected f64"},
      {R"({"gameSlug":"a","links":null})", "error: json: invalid type: null, expected a sequence"},
      {R"({"gameSlug":"a","links":[{"host":"h","url":"u"},{"host":"h"}]})", "error: json: missing field `url`"},
      {R"({"gameSlug":"a","links":[["i","h"]]})",
       "error: json: invalid length 2, expected struct GameLink with 5 elements"},
      {R"(["7"])", "error: json: invalid length 1, expected struct GameHit with 16 elements"},
      {R"(["7","a","","","","","","",[],null,null,null,null,0,null,[],"extra"])",
       "error: json: invalid length 17, expected fewer elements in array"},
      {R"("zelda")", "error: json: invalid type: string \"zelda\", expected struct GameHit"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_hit(c.in), c.out) << c.in;
}

TEST(GameLinksReader, OneUnreadableLinkSpoilsTheList) {
  auto links = game_links_from_value(ordered_json::parse(R"([{"host":"h","url":"u","supportedBy":["realdebrid"]}])"));
  ASSERT_TRUE(links);
  EXPECT_EQ(*links, (std::vector<GameLink>{{"", "h", "u", "", {"realdebrid"}}}));
  EXPECT_FALSE(game_links_from_value(ordered_json::parse(R"([{"host":"h","url":"u"},{"url":"u"}])")));
  auto not_list = game_links_from_value(ordered_json::parse(R"({"host":"h","url":"u"})"));
  ASSERT_FALSE(not_list);
  EXPECT_EQ(not_list.error().text(), "json: invalid type: map, expected a sequence");
}

TEST(GameHitWriter, RatingThatIsNotFiniteIsNull) {
  GameHit hit;
  hit.gameSlug = "a";
  hit.rawgRating = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(game_hit_to_json(hit)["rawgRating"].is_null());
  hit.rawgRating = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(game_hit_to_json(hit)["rawgRating"].is_null());
}

}  // namespace
}  // namespace quorvex
