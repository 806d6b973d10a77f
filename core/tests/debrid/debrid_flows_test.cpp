#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex/debrid/debrid_resolve.hpp"
#include "quorvex/debrid/debrid_services.hpp"
#include "quorvex/debrid/real_debrid.hpp"
#include "quorvex/debrid/torbox.hpp"
#include "quorvex_testing/closed_port.hpp"
#include "quorvex_testing/scripted_http_server.hpp"

namespace quorvex {
namespace {

using testing::RecordedRequest;
using testing::ScopedServiceBase;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;

const std::string rd_key = "rd-secret-key";
const std::string tb_key = "tb-secret-key";
const std::string magnet = "magnet:?xt=urn:btih:ABC&dn=Game";

// `depth` lists, one inside the other, the innermost empty.
std::string nested_lists(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Both services on one loopback server, under their own API paths, with waits of milliseconds.
class DebridTest : public ::testing::Test {
 protected:
  DebridTest() : rd_base_(real_debrid_base(), server_.url("/rest/1.1")), tb_base_(torbox_base(), server_.url("/v1/api")) {
    real_debrid_wait().override_for_tests(DebridWait{std::chrono::milliseconds(5), std::chrono::milliseconds(300)});
    torbox_wait().override_for_tests(DebridWait{std::chrono::milliseconds(5), std::chrono::milliseconds(300)});
  }
  ~DebridTest() override {
    real_debrid_wait().override_for_tests(std::nullopt);
    torbox_wait().override_for_tests(std::nullopt);
  }

  // Real-Debrid answering a torrent: add gives id T1, info gives the statuses in turn (the last repeats).
  void script_real_debrid_torrent(std::vector<std::string> infos, std::string select_body = "{}") {
    server_.route("POST", "/rest/1.1/torrents/addMagnet", ScriptedReply::json(R"({"id":"T1","uri":"x"})", 201));
    server_.route("POST", "/rest/1.1/torrents/selectFiles/T1", ScriptedReply::json(std::move(select_body)));
    server_.route("GET", "/rest/1.1/torrents/info/T1", [infos, n = std::make_shared<std::atomic<std::size_t>>(0)](const RecordedRequest&) {
      std::size_t i = std::min(n->fetch_add(1), infos.size() - 1);
      return ScriptedReply::json(infos[i]);
    });
  }
  // TorBox answering a torrent: create gives id 42, the list gives the bodies in turn (the last repeats).
  void script_torbox_torrent(std::vector<std::string> lists,
                             std::string created = R"({"success":true,"data":{"torrent_id":42,"hash":"h"}})") {
    server_.route("POST", "/v1/api/torrents/createtorrent", ScriptedReply::json(std::move(created)));
    server_.route("GET", "/v1/api/torrents/mylist", [lists, n = std::make_shared<std::atomic<std::size_t>>(0)](const RecordedRequest&) {
      std::size_t i = std::min(n->fetch_add(1), lists.size() - 1);
      return ScriptedReply::json(lists[i]);
    });
  }
  void script_unrestrict(ScriptedReply reply) { server_.route("POST", "/rest/1.1/unrestrict/link", std::move(reply)); }

  // The result as text: the address, or "error: " and the error's text, which never holds a key.
  static std::string outcome(const Result<std::string>& result) {
    if (result) return *result;
    EXPECT_EQ(result.error().text().find("secret"), std::string::npos) << result.error().text();
    return "error: " + result.error().text();
  }

  ScriptedHttpServer server_;
  ScopedServiceBase rd_base_;
  ScopedServiceBase tb_base_;
};

TEST_F(DebridTest, TorrentThroughTorBoxWaitsForItsEntryInTheList) {
  script_torbox_torrent({
      R"({"success":true,"data":[]})",
      R"({"success":true,"data":[{"id":41,"download_url":"https://cdn/other"},{"id":42,"download_state":"downloading","download_url":null}]})",
      R"({"success":false,"data":[{"id":42,"download_state":"error","download_url":"https://cdn/game.nsp"},{"id":42,"download_url":"https://cdn/second"}]})",
  });
  EXPECT_EQ(outcome(debrid_resolve(magnet, {}, rd_key, tb_key)), "https://cdn/game.nsp");

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "magnet=magnet%3A%3Fxt%3Durn%3Abtih%3AABC%26dn%3DGame&seed=2&allow_zip=false");
  EXPECT_EQ(*requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  for (const auto& r : requests) EXPECT_EQ(*r.header("Authorization"), "Bearer " + tb_key);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_EQ(requests[1].target, "/v1/api/torrents/mylist");
  EXPECT_EQ(requests[1].body, "");
}

TEST_F(DebridTest, TorrentThroughRealDebridUnrestrictsItsLastLink) {
  script_real_debrid_torrent({
      R"({"status":"queued","files":[],"links":[]})",
      R"({"status":"downloaded","files":[],"links":[]})",
      R"({"id":"T1","status":"downloaded","files":[{"id":1,"bytes":10,"path":"/a"}],"links":["https://h/1","https://h/2","https://h/3"]})",
  });
  script_unrestrict(ScriptedReply::json(R"({"id":"U","download":"https://cdn/game.nsp","filesize":10})"));
  EXPECT_EQ(outcome(debrid_resolve(magnet, {"realdebrid"}, rd_key, tb_key)), "https://cdn/game.nsp");

  EXPECT_EQ(server_.count("GET", "/rest/1.1/torrents/info/T1"), 3u);
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].body, "magnet=magnet%3A%3Fxt%3Durn%3Abtih%3AABC%26dn%3DGame");
  EXPECT_EQ(requests[1].body, "files=all");
  EXPECT_EQ(requests.back().path, "/rest/1.1/unrestrict/link");
  EXPECT_EQ(requests.back().body, "link=https%3A%2F%2Fh%2F3");
  for (const auto& r : requests) EXPECT_EQ(*r.header("Authorization"), "Bearer " + rd_key);
}

TEST_F(DebridTest, TorrentRoutingByKeysAndSupportingServices) {
  struct Case {
    std::string link;
    std::vector<std::string> by;
    std::string rd, tb;
    std::string out;
  } cases[] = {
      {magnet, {}, rd_key, tb_key, "https://tb/file"},
      {magnet, {"torbox", "realdebrid"}, rd_key, tb_key, "https://tb/file"},
      {magnet, {"realdebrid"}, rd_key, tb_key, "https://rd/file"},
      {magnet, {"TorBox"}, rd_key, tb_key, "https://rd/file"},
      {magnet, {"torbox"}, rd_key, "", "https://rd/file"},
      {"https://site/x.torrent", {}, "", tb_key, "https://tb/file"},
      {"https://site/torrent/9", {}, rd_key, "", "https://rd/file"},
      {magnet, {"realdebrid"}, "", tb_key,
       "error: torrent link needs a connected debrid account (Settings > Debrid)"},
      {magnet, {}, "", "", "error: torrent link needs a connected debrid account (Settings > Debrid)"},
      {"https://site/X.TORRENT", {}, rd_key, tb_key, "https://site/X.TORRENT"},
      {"https://hoster/file", {}, rd_key, tb_key, "https://hoster/file"},
  };
  script_torbox_torrent({R"({"success":true,"data":[{"id":42,"download_url":"https://tb/file"}]})"});
  script_real_debrid_torrent({R"({"status":"downloaded","files":[],"links":["https://h/1"]})"});
  script_unrestrict(ScriptedReply::json(R"({"download":"https://rd/file"})"));
  for (const auto& c : cases) EXPECT_EQ(outcome(debrid_resolve(c.link, c.by, c.rd, c.tb)), c.out) << c.link;
  // The last two are not torrents and name no service: nothing was asked for them.
  auto before = server_.requests().size();
  EXPECT_EQ(outcome(debrid_resolve("https://hoster/file", {}, rd_key, tb_key)), "https://hoster/file");
  EXPECT_EQ(server_.requests().size(), before);
}

TEST_F(DebridTest, HosterLinkGoesToWhoeverGivesAnAddressElseStaysAsItIs) {
  const std::string link = "https://hoster/file/1";
  server_.route("POST", "/v1/api/webdl/createwebdl", ScriptedReply::json(R"({"success":true,"data":{"download_url":"https://tb/web"}})"));
  script_unrestrict(ScriptedReply::json(R"({"error":"hoster_unsupported"})", 503));
  EXPECT_EQ(outcome(debrid_resolve(link, {"realdebrid", "torbox"}, rd_key, tb_key)), "https://tb/web");
  auto web = server_.requests().back();
  EXPECT_EQ(web.body, "link=https%3A%2F%2Fhoster%2Ffile%2F1&as_queued=false");
  EXPECT_EQ(*web.header("Authorization"), "Bearer " + tb_key);

  script_unrestrict(ScriptedReply::json(R"({"download":"https://rd/direct"})"));
  EXPECT_EQ(outcome(debrid_resolve(link, {"realdebrid", "torbox"}, rd_key, tb_key)), "https://rd/direct");

  // Refusals of every kind are dropped: an error status, success false, an address that is not text.
  script_unrestrict(ScriptedReply::text("<html>", 200));
  for (const char* refusal : {R"({"success":false,"data":{"download_url":"https://tb/web"}})",
                              R"({"success":true,"data":{"download_url":null}})", R"({"success":true})"}) {
    server_.route("POST", "/v1/api/webdl/createwebdl", ScriptedReply::json(refusal));
    EXPECT_EQ(outcome(debrid_resolve(link, {"realdebrid", "torbox"}, rd_key, tb_key)), link) << refusal;
  }
  server_.route("POST", "/v1/api/webdl/createwebdl", ScriptedReply::json(R"({"success":true,"data":{"download_url":""}})"));
  EXPECT_EQ(outcome(debrid_resolve(link, {"torbox"}, "", tb_key)), "");
}

TEST_F(DebridTest, RealDebridFailures) {
  struct Case {
    std::vector<std::string> infos;
    std::string select_body;
    ScriptedReply unrestrict;
    std::string out;
  } cases[] = {
      {{R"({"status":"downloading","files":[],"links":[]})", R"({"status":"dead","files":[],"links":["x"]})"}, "{}",
       ScriptedReply::json("{}"), "error: http: real-debrid torrent status: dead"},
      {{R"({"status":"error","files":[],"links":[]})"}, "[]", ScriptedReply::json("{}"),
       "error: http: real-debrid torrent status: error"},
      {{R"({"status":"Dead","files":[],"links":[]})"}, "{}", ScriptedReply::json("{}"),
       "error: http: real-debrid: torrent did not finish in 4 minutes"},
      {{R"({"status":"downloaded","files":[],"links":[]})"}, "{}", ScriptedReply::json("{}"),
       "error: http: real-debrid: torrent did not finish in 4 minutes"},
      {{R"({"status":"downloaded","links":["x"]})"}, "{}", ScriptedReply::json("{}"),
       "error: io: Failed to read JSON: missing field `files`"},
      {{R"({"status":"downloaded","files":[{"id":1,"bytes":1.5}],"links":["x"]})"}, "{}", ScriptedReply::json("{}"),
       "error: io: Failed to read JSON: invalid type: floating point `1.5`, expected u64"},
      {{R"({"status":"downloaded","status":"dead","files":[],"links":["x"]})"}, "{}", ScriptedReply::json("{}"),
       "error: io: Failed to read JSON: duplicate field `status`"},
      {{R"(["downloaded",[[1,2]],["https://h/1"]])"}, "{}", ScriptedReply::json(R"(["https://rd/array"])"),
       "https://rd/array"},
      {{R"({"status":"downloaded","files":[],"links":["x"]})"}, "{}", ScriptedReply::json(R"({"error":"x"})", 503),
       "error: http: real-debrid 503"},
      {{R"({"status":"downloaded","files":[],"links":["x"]})"}, "{}", ScriptedReply::json(R"({"download":7})"),
       "error: io: Failed to read JSON: invalid type: integer `7`, expected a string"},
  };
  for (auto& c : cases) {
    script_real_debrid_torrent(c.infos, c.select_body);
    script_unrestrict(c.unrestrict);
    EXPECT_EQ(outcome(rd_fetch_torrent(magnet, rd_key)), c.out) << c.infos.front();
  }
}

TEST_F(DebridTest, RealDebridRequestsThatFailBeforeTheWait) {
  // An empty selection body is not JSON: the wait never starts.
  script_real_debrid_torrent({R"({"status":"downloaded","files":[],"links":["x"]})"}, "");
  EXPECT_TRUE(outcome(rd_fetch_torrent(magnet, rd_key)).starts_with("error: io: Failed to read JSON: "));
  EXPECT_EQ(server_.count("GET", "/rest/1.1/torrents/info/T1"), 0u);

  // An error status on the add is the client's own text.
  server_.route("POST", "/rest/1.1/torrents/addMagnet", ScriptedReply::json(R"({"error":"bad_token"})", 401));
  EXPECT_EQ(outcome(rd_fetch_torrent(magnet, rd_key)),
            "error: " + server_.url("/rest/1.1/torrents/addMagnet") + ": status code 401");

  // A transport failure of the unrestrict names the service.
  ScopedServiceBase nowhere(real_debrid_base(), "http://127.0.0.1:" + std::to_string(testing::closed_port()));
  auto refused = outcome(rd_unrestrict("https://hoster/x", rd_key));
  EXPECT_TRUE(refused.starts_with("error: http: real-debrid: ")) << refused;
}

TEST_F(DebridTest, TorBoxFailures) {
  struct Case {
    std::string created;
    std::vector<std::string> lists;
    std::string out;
  } cases[] = {
      {R"({"success":true,"data":{"torrent_id":"42"}})", {"{}"}, "error: http: torbox: no torrent id"},
      {R"({"success":true,"data":{"torrent_id":4.2}})", {"{}"}, "error: http: torbox: no torrent id"},
      {R"({"success":true,"data":null})", {"{}"}, "error: http: torbox: no torrent id"},
      {R"({"success":true})", {"{}"}, "error: io: Failed to read JSON: missing field `data`"},
      {R"({"success":false,"data":{"torrent_id":42}})",
       {R"({"success":true,"data":[{"id":42,"download_url":"https://tb/ok"}]})"}, "https://tb/ok"},
      {R"({"success":true,"data":{"torrent_id":42}})",
       {R"({"success":true,"data":[{"id":42,"download_state":"no_download_links","download_url":""}]})"},
       "error: http: torbox torrent state: no_download_links"},
      {R"({"success":true,"data":{"torrent_id":42}})",
       {R"({"success":true,"data":[{"id":42,"download_state":"downloading"}]})"},
       "error: http: torbox: torrent did not finish in 5 minutes"},
      {R"({"success":true,"data":{"torrent_id":42}})", {R"({"success":true,"data":[{"id":41}]})"},
       "error: http: torbox: torrent did not finish in 5 minutes"},
      {R"({"success":true,"data":{"torrent_id":42}})",
       {R"({"success":true,"data":[{"id":42,"download_url":"https://tb/ok"},{"name":"no id"}]})"},
       "error: http: torbox list: missing field `id`"},
      {R"({"success":true,"data":{"torrent_id":42}})", {R"({"success":true,"data":null})"},
       "error: http: torbox list: invalid type: null, expected a sequence"},
      {R"({"success":true,"data":{"torrent_id":42}})", {R"({"data":[]})"},
       "error: io: Failed to read JSON: missing field `success`"},
      // A reply nested 100,000 deep, whose copy and destruction would overflow the stack, and one
      // nested just within the bound of 128 (the envelope and 127 lists), which is read.
      {R"({"success":true,"data":{"torrent_id":42}})", {R"({"success":true,"data":)" + nested_lists(100000) + "}"},
       "error: io: Failed to read JSON: recursion limit exceeded at line 1 column 151"},
      {R"({"success":true,"data":)" + nested_lists(100000) + "}", {"{}"},
       "error: io: Failed to read JSON: recursion limit exceeded at line 1 column 151"},
      {R"({"success":true,"data":{"torrent_id":42}})", {R"({"success":true,"data":)" + nested_lists(127) + "}"},
       "error: http: torbox list: invalid type: sequence, expected u64"},
      {R"({"success":true,"data":{"torrent_id":42}})", {R"({"success":true,"data":)" + nested_lists(128) + "}"},
       "error: io: Failed to read JSON: recursion limit exceeded at line 1 column 151"},
  };
  for (const auto& c : cases) {
    script_torbox_torrent(c.lists, c.created);
    EXPECT_EQ(outcome(tb_fetch_torrent(magnet, tb_key)), c.out) << c.created << " " << c.lists.front();
  }
  server_.route("POST", "/v1/api/torrents/createtorrent", ScriptedReply::json(R"({"detail":"no auth"})", 403));
  EXPECT_EQ(outcome(tb_fetch_torrent(magnet, tb_key)),
            "error: " + server_.url("/v1/api/torrents/createtorrent") + ": status code 403");
}

TEST_F(DebridTest, DeadlineIsTestedBeforeEachPoll) {
  // A deadline shorter than one pause still allows the first poll.
  torbox_wait().override_for_tests(DebridWait{std::chrono::milliseconds(60), std::chrono::milliseconds(30)});
  script_torbox_torrent({R"({"success":true,"data":[{"id":42,"download_state":"downloading"}]})"});
  EXPECT_EQ(outcome(tb_fetch_torrent(magnet, tb_key)), "error: http: torbox: torrent did not finish in 5 minutes");
  EXPECT_EQ(server_.count("GET", "/v1/api/torrents/mylist"), 1u);
}

}  // namespace
}  // namespace quorvex
