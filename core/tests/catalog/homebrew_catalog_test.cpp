#include "quorvex/catalog/homebrew_catalog.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "quorvex/config/folders.hpp"
#include "quorvex_testing/closed_port.hpp"
#include "quorvex_testing/scripted_http_server.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;

std::string release_json(std::string_view tag, const std::vector<std::pair<std::string, std::string>>& assets,
                         const char* published = R"("2024-05-01T10:00:00Z")") {
  nlohmann::json release = {{"tag_name", tag}, {"assets", nlohmann::json::array()}};
  if (published) release["published_at"] = nlohmann::json::parse(published);
  for (const auto& [name, size] : assets)
    release["assets"].push_back({{"name", name}, {"size", nlohmann::json::parse(size)},
                                 {"browser_download_url", "https://dl.example/" + name}});
  return release.dump();
}

std::string latest_path(const CatalogEntry& entry) { return "/repos/" + entry.repo + "/releases/latest"; }

class HomebrewCatalog : public ::testing::Test {
 protected:
  HomebrewCatalog() : data_("XDG_DATA_HOME", (tmp_ / "data").string()) {}

  [[nodiscard]] fs::path cache() const { return cache_folder() / "homebrew.json"; }

  // Points the lookups at a port nothing answers on.
  [[nodiscard]] testing::ScopedServiceBase no_network() const {
    return testing::ScopedServiceBase(github_api_base(), "http://127.0.0.1:" + std::to_string(testing::closed_port()));
  }

  void write_cache(const std::vector<CatalogEntry>& entries, std::int64_t age_seconds) {
    testing::write_file(cache(), catalog_value(entries).dump(2));
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, now};
    // age_seconds and the fraction that passes before the catalog reads it.
    times[1].tv_sec -= age_seconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, cache().c_str(), times, 0), 0);
  }

  testing::TempDir tmp_;
  testing::ScopedEnv data_;
};

std::vector<CatalogEntry> tagged_builtin(std::string_view tag) {
  auto entries = builtin_catalog();
  for (auto& e : entries) e.latest_tag = std::string(tag);
  return entries;
}

TEST_F(HomebrewCatalog, WithNoNetworkTheBuiltinEntriesAreAnsweredAndCached) {
  auto base = no_network();
  auto catalog = load_homebrew_catalog(false);
  EXPECT_EQ(catalog, builtin_catalog());
  const std::string written = testing::read_file(cache());
  EXPECT_EQ(written, catalog_value(builtin_catalog()).dump(2));
  EXPECT_TRUE(written.starts_with("[\n  {\n    \"id\": \"hb-appstore\",")) << written.substr(0, 40);
  EXPECT_NE(written.find("\"latest_tag\": null"), std::string::npos);
  EXPECT_FALSE(written.ends_with("\n"));
}

TEST_F(HomebrewCatalog, LookupsFillTheReleaseFieldsFromTheLoopbackGithub) {
  ScriptedHttpServer github;
  testing::ScopedServiceBase base(github_api_base(), github.base());
  const auto builtin = builtin_catalog();
  // hb-appstore: only a zip; ftpd: a later exact name loses to an earlier one containing it.
  github.route("GET", latest_path(builtin[0]), ScriptedReply::json(release_json("v2.3.2", {{"appstore.zip", "10"}})));
  github.route("GET", latest_path(builtin[1]),
               ScriptedReply::json(release_json("v3.2.1", {{"tool.zip", "1"}, {"sys-ftpd.NRO", "222"}, {"ftpd.nro", "333"}})));
  github.route("GET", latest_path(builtin[2]), ScriptedReply::json("not json"));
  github.route("GET", latest_path(builtin[3]), ScriptedReply::json(release_json("5.0", {{"NX-Shell.nro", "\"12\""}}, nullptr)));
  github.route("GET", latest_path(builtin[4]), ScriptedReply::json(release_json("850", {{"other.nro", "77"}})));
  github.route("GET", latest_path(builtin[5]), ScriptedReply::json("{}"));
  github.route("GET", latest_path(builtin[6]), ScriptedReply::json("{\"message\":\"Not Found\"}", 404));
  github.route("GET", latest_path(builtin[7]), ScriptedReply::json(R"({"tag_name":"nxt-3.0","assets":[]})"));

  auto catalog = load_homebrew_catalog(false);
  ASSERT_EQ(catalog.size(), 8u);
  auto expected = builtin;
  expected[1].latest_tag = "v3.2.1";
  expected[1].nro_url = "https://dl.example/sys-ftpd.NRO";
  expected[1].published_at = "2024-05-01T10:00:00Z";
  expected[1].size_bytes = 222;
  expected[3].latest_tag = "5.0";
  expected[3].nro_url = "https://dl.example/NX-Shell.nro";
  expected[3].published_at = "";  // present once a lookup succeeds
  expected[3].size_bytes = 0;     // a size given as text
  expected[4].latest_tag = "850";
  expected[4].nro_url = "https://dl.example/other.nro";
  expected[4].published_at = "2024-05-01T10:00:00Z";
  expected[4].size_bytes = 77;
  EXPECT_EQ(catalog, expected);

  auto requests = github.requests();
  ASSERT_EQ(requests.size(), 8u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].path, latest_path(builtin[i]));
    ASSERT_NE(requests[i].header("User-Agent"), nullptr);
    EXPECT_EQ(*requests[i].header("User-Agent"), "quorvex-switch/0.1.1");
  }

  // The cache now serves without lookups; refresh looks up again.
  EXPECT_EQ(load_homebrew_catalog(false), expected);
  EXPECT_EQ(github.requests().size(), 8u);
  EXPECT_EQ(load_homebrew_catalog(true), expected);
  EXPECT_EQ(github.requests().size(), 16u);
}

TEST_F(HomebrewCatalog, AReleaseNestedDeeperThan128IsAFailedLookup) {
  ScriptedHttpServer github;
  testing::ScopedServiceBase base(github_api_base(), github.base());
  const auto builtin = builtin_catalog();
  // The release object and lists under "extra": 128 levels in all, then 129 and 100,000.
  auto release = [](std::size_t lists) {
    return R"({"tag_name":"v9","assets":[{"name":"x.nro","browser_download_url":"https://dl/x.nro"}],"extra":)" +
           std::string(lists, '[') + std::string(lists, ']') + "}";
  };
  github.route("GET", latest_path(builtin[0]), ScriptedReply::json(release(127)));
  github.route("GET", latest_path(builtin[1]), ScriptedReply::json(release(128)));
  github.route("GET", latest_path(builtin[2]), ScriptedReply::json(release(100000)));

  auto expected = builtin;
  expected[0].latest_tag = "v9";
  expected[0].nro_url = "https://dl/x.nro";
  expected[0].published_at = "";
  expected[0].size_bytes = 0;
  EXPECT_EQ(load_homebrew_catalog(true), expected);
}

TEST_F(HomebrewCatalog, ACacheIsUsedForLessThanADay) {
  auto base = no_network();
  struct Case {
    std::int64_t age;
    bool used;
  };
  for (Case c : {Case{86399, true}, Case{86400, false}, Case{-3600, false}}) {
    SCOPED_TRACE(c.age);
    write_cache(tagged_builtin("cached"), c.age);
    EXPECT_EQ(load_homebrew_catalog(false) == tagged_builtin("cached"), c.used);
  }
  write_cache(tagged_builtin("cached"), 10);
  EXPECT_EQ(load_homebrew_catalog(true), builtin_catalog());
  EXPECT_EQ(catalog_from_json_text(testing::read_file(cache())).value(), builtin_catalog());
}

TEST_F(HomebrewCatalog, ACacheMustHoldEightBuiltinIds) {
  auto base = no_network();
  auto seven = tagged_builtin("cached");
  seven.pop_back();
  auto stranger = tagged_builtin("cached");
  stranger[3].id = "homebrew-x";
  auto doubled = tagged_builtin("cached");
  doubled[7] = doubled[0];  // nxthemes missing, hb-appstore twice: still only built-in ids

  write_cache(seven, 5);
  EXPECT_EQ(load_homebrew_catalog(false), builtin_catalog());
  write_cache(stranger, 5);
  EXPECT_EQ(load_homebrew_catalog(false), builtin_catalog());
  testing::write_file(cache(), R"([{"id":"ftpd","name":"n","description":"d","category":"c","repo":"r"}])");
  EXPECT_EQ(load_homebrew_catalog(false), builtin_catalog());
  write_cache(doubled, 5);
  EXPECT_EQ(load_homebrew_catalog(false), doubled);
}

}  // namespace
}  // namespace quorvex
