#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/archive/internet_archive.hpp"
#include "quorvex_testing/scripted_http_server.hpp"

namespace quorvex {
namespace {

using nlohmann::ordered_json;

constexpr std::string_view fields =
    "&fl%5B%5D=identifier&fl%5B%5D=title&fl%5B%5D=item_size&fl%5B%5D=files_count";

TEST(IaSearchUrl, ConsoleWordRowsAndEncoding) {
  struct Case {
    std::string query;
    std::uint32_t rows;
    std::string q, asked;
  } cases[] = {
      {"", 15, "Nintendo%20Switch%20AND%20mediatype%3A%28software%29", "15"},
      {" \t ", 0, "Nintendo%20Switch%20AND%20mediatype%3A%28software%29", "1"},
      {"zelda", 250, "zelda%20AND%20Nintendo%20Switch%20AND%20mediatype%3A%28software%29", "100"},
      {" mario ", 100, "%20mario%20%20AND%20Nintendo%20Switch%20AND%20mediatype%3A%28software%29", "100"},
      {"a/b", 101, "a%2Fb%20AND%20Nintendo%20Switch%20AND%20mediatype%3A%28software%29", "100"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ia_search_url("https://archive.org", c.query, c.rows),
              "https://archive.org/advancedsearch.php?q=" + c.q + std::string(fields) + "&rows=" + c.asked +
                  "&page=1&output=json")
        << c.query;
}

TEST(IaSearchReply, DocsReadWithDefaults) {
  struct Case {
    std::string reply;
    std::vector<IaItem> items;
  } cases[] = {
      {R"({"response":{"docs":[{"identifier":"a","title":"A","files_count":3,"item_size":12345}]}})",
       {{"a", "A", 3, 12345}}},
      {R"({"response":{"docs":[{"identifier":"a"},{"identifier":"b","title":""}]}})", {{"a", "a", 0, 0}, {"b", "", 0, 0}}},
      {R"({"response":{"docs":[{"identifier":"a","item_size":"12345"},{"identifier":"b","item_size":"+7"}]}})",
       {{"a", "a", 0, 12345}, {"b", "b", 0, 7}}},
      {R"({"response":{"docs":[{"identifier":"a","item_size":"12a","files_count":"3"},{"identifier":"b","item_size":-5}]}})",
       {{"a", "a", 0, 0}, {"b", "b", 0, 0}}},
      {R"({"response":{"docs":[{"identifier":"a","item_size":1.5,"title":7},{"identifier":"b","item_size":"18446744073709551616"}]}})",
       {{"a", "a", 0, 0}, {"b", "b", 0, 0}}},
      {R"({"response":{"docs":[1,{"identifier":""},{"identifier":5},{"title":"x"},{"identifier":"ok"}]}})",
       {{"ok", "ok", 0, 0}}},
      {R"({"responseHeader":{}})", {}},
      {R"({"response":{"docs":{"identifier":"a"}}})", {}},
      {R"({"response":[]})", {}},
      {R"([])", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ia_items_from_reply(ordered_json::parse(c.reply)), c.items) << c.reply;
}

TEST(IaFilesReply, PackagesKeptWithTheirAddresses) {
  struct Case {
    std::string reply;
    std::vector<IaFile> files;
  } cases[] = {
      {R"({"server":"ia1.us.archive.org","dir":"/7/items/it","files":[
          {"name":"GAME.NSP","size":"100"},{"name":"readme.txt","size":"1"},{"name":"Game.Xci","size":5},
          {"name":"sub/a b.nsz"},{"name":"x.zip","size":"-1"},{"name":"y.nro","size":2.5},{"name":"z.xcz"}]})",
       {{"GAME.NSP", 100, "https://ia1.us.archive.org//7/items/it/GAME.NSP"},
        {"Game.Xci", 5, "https://ia1.us.archive.org//7/items/it/Game.Xci"},
        {"sub/a b.nsz", 0, "https://ia1.us.archive.org//7/items/it/sub%2Fa%20b.nsz"},
        {"x.zip", 0, "https://ia1.us.archive.org//7/items/it/x.zip"},
        {"y.nro", 0, "https://ia1.us.archive.org//7/items/it/y.nro"},
        {"z.xcz", 0, "https://ia1.us.archive.org//7/items/it/z.xcz"}}},
      {R"({"files":[{"name":"a.nsp","size":"1"}]})", {{"a.nsp", 1, "https://archive.org/my item/a.nsp"}}},
      {R"({"server":7,"dir":null,"files":[{"name":".nsp"},{"name":""},{"size":"1"},"a.nsp",{"name":5}]})",
       {{".nsp", 0, "https://archive.org/my item/.nsp"}}},
      {R"({"server":"s","dir":"d","files":{"name":"a.nsp"}})", {}},
      {R"({"server":"s","dir":"d"})", {}},
      {R"([{"name":"a.nsp"}])", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ia_files_from_reply(ordered_json::parse(c.reply), "https://archive.org", "my item"), c.files) << c.reply;
  EXPECT_EQ(ia_files_from_reply(ordered_json::parse(R"({"files":[{"name":"a.nsp"}]})"), "http://user@127.0.0.1:8080/x", "i"),
            (std::vector<IaFile>{{"a.nsp", 0, "https://127.0.0.1/i/a.nsp"}}));
}

TEST(IaClient, SearchAndMetadataRequests) {
  testing::ScriptedHttpServer server;
  testing::ScopedServiceBase base(internet_archive_base(), server.base());
  server.route("GET", "/advancedsearch.php",
               testing::ScriptedReply::json(R"({"response":{"numFound":1,"docs":[{"identifier":"it","item_size":"9"}]}})"));
  server.route("GET", "/metadata/*",
               testing::ScriptedReply::json(R"({"dir":"/1/items/my item","files":[{"name":"a b.nsp","size":"3"}]})"));

  auto items = search_ia_items("mario", 0);
  ASSERT_TRUE(items) << items.error().text();
  EXPECT_EQ(*items, (std::vector<IaItem>{{"it", "it", 0, 9}}));
  EXPECT_EQ(server.requests().back().query,
            "q=mario%20AND%20Nintendo%20Switch%20AND%20mediatype%3A%28software%29" + std::string(fields) +
                "&rows=1&page=1&output=json");

  auto files = list_ia_files("my item");
  ASSERT_TRUE(files) << files.error().text();
  EXPECT_EQ(server.requests().back().target, "/metadata/my%20item");
  // No server in the reply: the host of the API base.
  EXPECT_EQ(*files, (std::vector<IaFile>{{"a b.nsp", 3, "https://127.0.0.1//1/items/my item/a%20b.nsp"}}));

  server.route("GET", "/metadata/*", testing::ScriptedReply::json("{}", 503));
  auto failed = list_ia_files("x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), server.url("/metadata/x") + ": status code 503");
  server.route("GET", "/advancedsearch.php", testing::ScriptedReply::text("<html>"));
  auto not_json = search_ia_items("", 15);
  ASSERT_FALSE(not_json);
  EXPECT_TRUE(not_json.error().text().starts_with("io: Failed to read JSON: ")) << not_json.error().text();
}

}  // namespace
}  // namespace quorvex
