#include "quorvex/catalog/catalog_entry.hpp"

#include <gtest/gtest.h>

#include "quorvex/catalog/homebrew_catalog.hpp"

namespace quorvex {
namespace {

TEST(BuiltinCatalog, EightDistinctToolsInOrder) {
  auto catalog = builtin_catalog();
  std::vector<std::string> ids, assets;
  for (const auto& e : catalog) {
    ids.push_back(e.id);
    assets.push_back(e.asset);
    EXPECT_FALSE(e.latest_tag || e.nro_url || e.published_at) << e.id;
    EXPECT_EQ(e.size_bytes, 0u);
    EXPECT_NE(e.repo.find('/'), std::string::npos) << e.id;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"hb-appstore", "ftpd", "sys-con", "nx-shell", "dbi", "awoo", "sys-ftpd", "nxthemes"}));
  EXPECT_EQ(assets, (std::vector<std::string>{"appstore.nro", "ftpd.nro", "sys-con.nro", "NX-Shell.nro", "DBI.nro",
                                              "Awoo-Installer.nro", "sys-ftpd.nro", "NXThemesInstaller.nro"}));
}

TEST(CatalogEntryJson, WritesTenKeysInOrderWithNulls) {
  CatalogEntry e = new_catalog_entry("ftpd", "ftpd", "d", "tool", "o/r", "ftpd.nro");
  EXPECT_EQ(catalog_entry_value(e).dump(),
            R"({"id":"ftpd","name":"ftpd","description":"d","category":"tool","repo":"o/r","asset":"ftpd.nro",)"
            R"("latest_tag":null,"nro_url":null,"published_at":null,"size_bytes":0})");
  e.latest_tag = "v3";
  e.nro_url = "https://x/ftpd.nro";
  e.published_at = "";
  e.size_bytes = 42;
  auto back = catalog_from_json_text(catalog_value(std::vector{e}).dump(2));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, std::vector{e});
}

TEST(CatalogEntryJson, ReaderRules) {
  const std::string base = R"("id":"a","name":"n","description":"d","category":"c","repo":"o/r","asset":"a.nro")";
  struct Case {
    std::string text;
    bool ok;
  };
  for (const Case& c : {
           Case{"[{" + base + "}]", true},
           Case{"[{" + base + R"(,"latest_tag":null,"extra":[1],"size_bytes":5)" + "}]", true},
           Case{R"([["a","n","d","c","o/r","a.nro",null,"u","p",3]])", true},
           Case{R"([["a","n","d","c","o/r","a.nro",null,"u","p"]])", false},
           Case{"[{" + base + R"(,"id":"b")" + "}]", false},  // a key given twice
           Case{R"([{"id":"a","name":"n","description":"d","category":"c","repo":"o/r"}])", false},  // no asset
           Case{"[{" + base + R"(,"size_bytes":-1)" + "}]", false},
           Case{"[{" + base + R"(,"nro_url":7)" + "}]", false},
           Case{"{}", false},
           Case{"[] x", false},
       }) {
    EXPECT_EQ(catalog_from_json_text(c.text).has_value(), c.ok) << c.text;
  }
  auto array_form = catalog_from_json_text(R"([["a","n","d","c","o/r","a.nro",null,"u","p",3]])");
  ASSERT_TRUE(array_form);
  EXPECT_EQ((*array_form)[0].nro_url, "u");
  EXPECT_EQ((*array_form)[0].latest_tag, std::nullopt);
  EXPECT_EQ((*array_form)[0].size_bytes, 3u);
}

TEST(CatalogHasIds, EveryIdMustBeKnown) {
  auto builtin = builtin_catalog();
  std::vector<CatalogEntry> none;
  EXPECT_TRUE(catalog_has_ids(none, builtin));
  EXPECT_TRUE(catalog_has_ids(std::vector{builtin[2], builtin[2]}, builtin));
  auto odd = builtin[0];
  odd.id = "FTPD";
  EXPECT_FALSE(catalog_has_ids(std::vector{builtin[0], odd}, builtin));
}

TEST(ChooseReleaseAsset, FirstNroContainingTheNameElseTheFirstNro) {
  struct Case {
    const char* assets;
    const char* wanted;
    std::optional<std::size_t> chosen;
  };
  for (Case c : {
           Case{R"([{"name":"tool.zip"},{"name":"sys-ftpd.NRO"},{"name":"ftpd.nro"}])", "ftpd.nro", 1},
           Case{R"([{"name":"other.nro"}])", "DBI.nro", 0},
           Case{R"([{"name":"a.zip"},{"name":"b.nro"},{"name":"dbi.nro"}])", "DBI.nro", 2},
           Case{R"([{"name":"readme.md"},{"name":"x.nro.zip"}])", "x.nro", std::nullopt},
           Case{R"(["DBI.nro",{"name":""},{"name":7},{"nom":"DBI.nro"},{"name":"z.Nro"}])", "DBI.nro", 4},
           Case{R"([])", "DBI.nro", std::nullopt},
       }) {
    EXPECT_EQ(choose_release_asset(nlohmann::ordered_json::parse(c.assets), c.wanted), c.chosen) << c.assets;
  }
}

TEST(CatalogCacheFresh, LessThanADayAndNotFromTheFuture) {
  const timespec now{1000000, 500};
  struct Case {
    timespec modified;
    bool fresh;
  };
  for (Case c : {Case{{1000000 - 86399, 0}, true}, Case{{1000000 - 86400, 600}, true}, Case{{1000000 - 86400, 500}, false},
                 Case{{1000000 - 86400, 0}, false}, Case{{1000000, 500}, true}, Case{{1000000, 501}, false},
                 Case{{1000001, 0}, false}}) {
    EXPECT_EQ(catalog_cache_fresh(c.modified, now), c.fresh) << c.modified.tv_sec << "." << c.modified.tv_nsec;
  }
}

}  // namespace
}  // namespace quorvex
