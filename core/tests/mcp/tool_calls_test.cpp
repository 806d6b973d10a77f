#include "quorvex/mcp/tool_calls.hpp"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "mcp_test_server.hpp"
#include "quorvex/catalog/homebrew_catalog.hpp"
#include "quorvex/jobs/job_context.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"
#include "quorvex_testing/pad_receiver.hpp"
#include "quorvex_testing/scripted_http_server.hpp"
#include "quorvex_testing/special_files.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using nlohmann::json;
using testing::FakeMtpOp;
using testing::FakeMtpResponder;
using testing::PadDatagram;
using testing::PadReceiver;
using testing::ScopedFakeMtp;
using testing::TempDir;
using testing::write_file;

// The text a client reads: the result's compact JSON, or the error's text after "error: ".
std::string call(const Config& config, std::string_view name, const json& args = json::object()) {
  auto result = call_mcp_tool(config, name, args);
  return result ? result->dump() : "error: " + result.error().text();
}

class ConsoleTools : public ::testing::Test {
 protected:
  ConsoleTools() : sd_(console_.add_storage("SD Card")), installed_(console_.add_storage("Installed games")) {
    console_.add_file(sd_, "/switch/app.nro", "nro!");
    console_.add_folder(sd_, "/Nintendo");
    console_.add_file(sd_, "/a.txt", "hello");
    console_.add_file(installed_, "/Zelda [0100000000010000].nsp", std::string(10, 'z'));
    console_.add_storage("NAND install");
    config_.download_dir = (tmp_ / "downloads").string();
    config_.covers_base = "https://covers.test/";
  }

  FakeMtpResponder console_;
  std::uint32_t sd_;
  std::uint32_t installed_;
  ScopedFakeMtp bus_{console_};
  TempDir tmp_;
  Config config_ = config_defaults();
};

TEST_F(ConsoleTools, ListStorageDefaultsToTheSdRoot) {
  EXPECT_EQ(call(config_, "list_storage"),
            R"([{"is_dir":true,"name":"Nintendo","path":"/Nintendo","size":0},)"
            R"({"is_dir":true,"name":"switch","path":"/switch","size":0},)"
            R"({"is_dir":false,"name":"a.txt","path":"/a.txt","size":5}])");
  EXPECT_EQ(call(config_, "list_storage", {{"storage", "sd"}, {"path", "/switch"}}),
            R"([{"is_dir":false,"name":"app.nro","path":"/switch/app.nro","size":4}])");
}

TEST_F(ConsoleTools, StatusAndDoctorSeeTheResponder) {
  json status = json::parse(call(config_, "switch_status"));
  EXPECT_EQ(status["mtp_ok"], true);
  EXPECT_EQ(status["mtp_serial"], "FAKE0001");
  EXPECT_EQ(status["storages"].size(), 3u);
  std::vector<std::string> keys;
  for (auto& [key, value] : status.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ftp_ms", "ftp_ok", "message", "mtp_ok", "mtp_product", "mtp_serial",
                                            "storages", "syscon_ok", "tinfoil_ok"}));
  json checks = json::parse(call(config_, "doctor"));
  ASSERT_EQ(checks.size(), 9u);
  EXPECT_EQ(checks[0].size(), 3u);
  EXPECT_TRUE(checks[0].contains("detail") && checks[0].contains("name") && checks[0].contains("ok"));
}

TEST_F(ConsoleTools, UnknownStorageFailsBeforeTheConsoleIsOpened) {
  std::string text = call(config_, "list_storage", {{"storage", "floppy"}});
  EXPECT_TRUE(text.starts_with("error: invalid data: ")) << text;
  EXPECT_EQ(console_.calls(FakeMtpOp::Open), 0u);
}

TEST_F(ConsoleTools, ListStoragesSummarisesEveryStorage) {
  json storages = json::parse(call(config_, "list_storages"));
  ASSERT_EQ(storages.size(), 3u);
  EXPECT_EQ(storages[0].dump(), json({{"description", "SD Card"}, {"free_bytes", 32ULL << 30}, {"id", sd_},
                                      {"kind", "sd"}, {"total_bytes", 64ULL << 30}, {"writable", true}})
                                    .dump());
  EXPECT_EQ(storages[2]["kind"], "nand_install");
}

TEST_F(ConsoleTools, LibrarySourceLocalIsExact) {
  write_file(tmp_ / "downloads" / "Mario [0100000000020000].nsp", "pkg");
  json local = json::parse(call(config_, "library", {{"source", "local"}}));
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0]["kind"], "package");
  EXPECT_EQ(local[0]["cover"], "https://covers.test/switch/repo/COV/0100000000020000.JPG");
  EXPECT_EQ(local[0]["title_id"], "0100000000020000");

  for (json source : {json("LOCAL"), json(5), json("installed")}) {
    json console = json::parse(call(config_, "library", {{"source", source}}));
    ASSERT_EQ(console.size(), 1u) << source;
    EXPECT_EQ(console[0]["kind"], "installed");
    EXPECT_EQ(console[0]["format"], "nsp");
  }
}

TEST_F(ConsoleTools, InstallFileSendsAnNroIntoSwitchAndReadsVia) {
  write_file(tmp_ / "tool.nro", "new nro");
  std::string path = (tmp_ / "tool.nro").string();
  EXPECT_EQ(call(config_, "install_file", {{"path", path}, {"via", 5}}),
            R"({"bytes":7,"destination":"/switch","transport":"mtp"})");
  EXPECT_EQ(console_.read(sd_, "/switch/tool.nro"), "new nro");

  write_file(tmp_ / "game.nsp", "package");
  EXPECT_EQ(call(config_, "install_file", {{"path", (tmp_ / "game.nsp").string()}, {"via", "nand"}}),
            R"({"bytes":7,"destination":"NAND install","transport":"mtp"})");
  EXPECT_EQ(call(config_, "install_file", {{"path", path}, {"via", "floppy"}}),
            "error: invalid data: unknown install target 'floppy'");
  EXPECT_EQ(call(config_, "install_file", {{"path", 1}}), "error: invalid data: path is required");
}

class PadTool : public ::testing::Test {
 protected:
  PadTool() {
    config_.syscon_addr = "127.0.0.1";
    config_.syscon_port = receiver_.port();
  }
  // The three copies of one packet.
  PadDatagram packet() {
    std::vector<PadDatagram> got;
    for (int i = 0; i < 3; ++i)
      if (auto d = receiver_.next()) got.push_back(*d);
    EXPECT_EQ(got.size(), 3u);
    return got.empty() ? PadDatagram{} : got[0];
  }

  PadReceiver receiver_;
  Config config_ = config_defaults();
};

TEST_F(PadTool, ButtonsAreHeldUntilTheNextPacket) {
  EXPECT_EQ(call(config_, "pad", {{"buttons", {"a", "b", "a"}}}), R"({"buttons":12,"connected":true})");
  PadDatagram d = packet();
  EXPECT_EQ(d.active, 1);
  EXPECT_EQ(d.buttons, 12u);
  EXPECT_FALSE(receiver_.next(50));
}

TEST_F(PadTool, SticksAreClampedAndOtherTypesIgnored) {
  EXPECT_EQ(call(config_, "pad", {{"left", {2, -3}}, {"right", {"x", 0.5}}, {"buttons", "a"}}),
            R"({"buttons":0,"connected":true})");
  PadDatagram d = packet();
  EXPECT_EQ(d.left_x, 32767);
  EXPECT_EQ(d.left_y, -32767);
  EXPECT_EQ(d.right_x, 0);
  EXPECT_EQ(d.right_y, 16384);
}

TEST_F(PadTool, HoldSendsTheStateThenTheNeutralOne) {
  EXPECT_EQ(call(config_, "pad", {{"buttons", {"zr"}}, {"hold_ms", 10}}), R"({"connected":true,"released":true})");
  EXPECT_EQ(packet().buttons, 1u << 18);
  PadDatagram neutral = packet();
  EXPECT_EQ(neutral.buttons, 0u);
  EXPECT_EQ(neutral.active, 1);
}

TEST_F(PadTool, ReleaseDetachesWhateverElseIsGiven) {
  EXPECT_EQ(call(config_, "pad", {{"release", true}, {"buttons", {5}}}), R"({"connected":false})");
  PadDatagram d = packet();
  EXPECT_EQ(d.active, 0);
  EXPECT_EQ(d.buttons, 0u);
}

TEST_F(PadTool, RefusalsSendNothing) {
  EXPECT_EQ(call(config_, "pad", {{"buttons", {"a", 1}}}), "error: invalid data: buttons must be strings");
  EXPECT_TRUE(call(config_, "pad", {{"buttons", {"a", "turbo"}}}).starts_with("error: ")) << "unknown button";
  EXPECT_FALSE(receiver_.next(100));
  Config blank = config_defaults();
  EXPECT_TRUE(call(blank, "pad", {{"buttons", {"a"}}}).starts_with("error: "));
}

TEST(SplitMergeTools, SplitThenMergeRestoresTheFile) {
  TempDir tmp;
  std::string data = testing::pattern_bytes(2 * 1048576 + 100);
  write_file(tmp / "game.nsp", data);
  std::string base = (tmp / "game.nsp").string();
  Config config = config_defaults();
  EXPECT_EQ(call(config, "nsp_split", {{"path", base}, {"chunk_mb", 1}}),
            json({{"parts", {base + ".00", base + ".01", base + ".02"}}}).dump());
  std::string out = (tmp / "whole.nsp").string();
  EXPECT_EQ(call(config, "nsp_merge", {{"path", base}, {"out", out}}),
            json({{"bytes", data.size()}, {"out", out}}).dump());
  EXPECT_EQ(testing::read_file(out), data);
}

TEST(SplitMergeTools, DefaultsAndRequiredArguments) {
  TempDir tmp;
  write_file(tmp / "small.xci", "xci");
  std::string path = (tmp / "small.xci").string();
  Config config = config_defaults();
  for (json chunk : {json(-1), json(2.5), json("1")}) {
    EXPECT_EQ(call(config, "nsp_split", {{"path", path}, {"chunk_mb", chunk}}),
              json({{"parts", {path + ".00"}}}).dump())
        << chunk;
    std::filesystem::remove(path + ".00");  // a split never writes over parts already there
  }
  EXPECT_TRUE(call(config, "nsp_split", {{"path", path}, {"chunk_mb", 0}}).starts_with("error: "));
  EXPECT_EQ(call(config, "nsp_split"), "error: invalid data: path is required");
  EXPECT_EQ(call(config, "nsp_merge", {{"out", "x"}}), "error: invalid data: path is required");
  EXPECT_EQ(call(config, "nsp_merge", {{"path", path}}), "error: invalid data: out is required");
}

// The tools run on the server's connection threads: a FIFO that nobody writes must not hold one for ever.
TEST(SplitMergeTools, FilesThatAreNoRegularFilesAreRefusedAtOnce) {
  TempDir tmp;
  const std::string pipe = (tmp / "p.nsp").string();
  testing::make_special_file(testing::SpecialFile::Fifo, pipe);
  Config config = config_defaults();
  config.download_dir = tmp.path().string();
  const std::string refusal = "error: invalid data: " + pipe + " is not a regular file";
  EXPECT_EQ(call(config, "nsp_split", {{"path", pipe}}), refusal);
  EXPECT_EQ(call(config, "install_file", {{"path", pipe}}), refusal);
  EXPECT_EQ(call(config, "install_file", {{"path", pipe + ".00"}}), refusal);
  EXPECT_EQ(call(config, "library", {{"source", "local"}}), "[]");

  // Parts that are FIFOs are not part of any set.
  testing::make_special_file(testing::SpecialFile::Fifo, tmp / "q.nsp.00");
  EXPECT_EQ(call(config, "nsp_merge", {{"path", (tmp / "q.nsp").string()}, {"out", (tmp / "q.nsp").string()}}),
            "error: invalid data: no split parts to merge");
  EXPECT_FALSE(std::filesystem::exists(tmp / "q.nsp"));
}

// More FIFO calls than the server has connection places, all at once: each is answered with its refusal, and
// the server still answers the next client.
TEST(SplitMergeTools, FifoCallsOverHttpNeverHoldTheServer) {
  TempDir tmp;
  const std::string pipe = (tmp / "p.nsp").string();
  testing::make_special_file(testing::SpecialFile::Fifo, pipe);
  testing::McpTestServer server;
  const json call_body = {{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "tools/call"},
                          {"params", {{"name", "nsp_split"}, {"arguments", {{"path", pipe}}}}}};
  const std::string request = testing::post("Host: localhost\r\nContent-Type: application/json\r\n", call_body.dump());
  const std::string refusal = pipe + " is not a regular file";
  std::atomic<int> refused{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 40; ++c)
    clients.emplace_back([&] {
      if (testing::exchange(server.port(), request).find(refusal) != std::string::npos) ++refused;
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(refused.load(), 40);
  EXPECT_NE(testing::exchange(server.port(), "GET /health HTTP/1.1\r\n\r\n").find(R"("ok":true)"), std::string::npos);
}

TEST(SplitMergeTools, NeitherToolWritesOverAFileItDidNotMake) {
  TempDir tmp;
  const std::string data = testing::pattern_bytes(3 * 1048576, 5);
  const std::string base = (tmp / "g.nsp").string();
  write_file(base, data);
  Config config = config_defaults();
  ASSERT_TRUE(call(config, "nsp_split", {{"path", base}, {"chunk_mb", 1}}).starts_with(R"({"parts")"));
  const auto split = testing::folder_snapshot(tmp.path());

  EXPECT_EQ(call(config, "nsp_split", {{"path", base}}),
            "error: invalid data: " + base + ".00 already exists; remove or merge the existing parts first");
  EXPECT_EQ(testing::folder_snapshot(tmp.path()), split);

  const std::string out = (tmp / "whole.nsp").string();
  write_file(out + ".part", "not the merge's");
  EXPECT_EQ(call(config, "nsp_merge", {{"path", base}, {"out", out}}),
            "error: invalid data: " + out + ".part already exists and is incomplete (15 bytes, the parts hold " +
                "3145728): if no merge into " + out + " is still running, remove it");
  EXPECT_EQ(testing::read_file(out + ".part"), "not the merge's");
  EXPECT_FALSE(std::filesystem::exists(out));

  const std::string folder = (tmp / "folder.nsp").string();
  std::filesystem::create_directory(folder);
  EXPECT_EQ(call(config, "nsp_merge", {{"path", base}, {"out", folder}}),
            "error: invalid data: " + folder + " is a folder");
  EXPECT_FALSE(std::filesystem::exists(folder + ".part"));
}

// The catalog's GitHub and the NRO download on one loopback server; no aria2c on PATH.
class HomebrewTool : public ::testing::Test {
 protected:
  HomebrewTool()
      : data_("XDG_DATA_HOME", (tmp_ / "data").string()),
        path_("PATH", (tmp_ / "no-programs").string()),
        base_(github_api_base(), github_.base()),
        sd_(console_.add_storage("SD Card")) {
    json release = {{"tag_name", "v9"},
                    {"published_at", "2024-05-01T10:00:00Z"},
                    {"assets", {{{"name", "ftpd.nro"}, {"size", nro_.size()},
                                 {"browser_download_url", github_.url("/dl/ftpd.nro")}}}}};
    github_.route("GET", "/repos/mtheall/ftpd/releases/latest", testing::ScriptedReply::json(release.dump()));
    github_.route("GET", "/dl/ftpd.nro", testing::ScriptedReply::bytes(nro_));
    config_.download_dir = (tmp_ / "dl").string();
  }
  json ftpd_of(const json& catalog) {
    for (const auto& entry : catalog)
      if (entry["id"] == "ftpd") return entry;
    return nullptr;
  }

  TempDir tmp_;
  testing::ScopedEnv data_;
  testing::ScopedEnv path_;
  testing::ScriptedHttpServer github_;
  testing::ScopedServiceBase base_;
  FakeMtpResponder console_;
  std::uint32_t sd_;
  ScopedFakeMtp bus_{console_};
  const std::string nro_ = testing::pattern_bytes(5000, 4);
  Config config_ = config_defaults();
};

TEST_F(HomebrewTool, ListsTheCatalogAndRefreshesOnlyForTrue) {
  json catalog = json::parse(call(config_, "homebrew"));
  ASSERT_EQ(catalog.size(), 8u);
  EXPECT_EQ(ftpd_of(catalog).dump(),
            json({{"asset", "ftpd.nro"}, {"category", ftpd_of(catalog)["category"]},
                  {"description", ftpd_of(catalog)["description"]}, {"id", "ftpd"}, {"latest_tag", "v9"},
                  {"name", ftpd_of(catalog)["name"]}, {"nro_url", github_.url("/dl/ftpd.nro")},
                  {"published_at", "2024-05-01T10:00:00Z"}, {"repo", "mtheall/ftpd"}, {"size_bytes", nro_.size()}})
                .dump());
  ASSERT_EQ(catalog[0]["id"], "hb-appstore");
  EXPECT_EQ(catalog[0]["latest_tag"], nullptr);  // no release scripted for the others

  // A fresh cache is used unless refresh is the boolean true.
  github_.route("GET", "/repos/mtheall/ftpd/releases/latest", testing::ScriptedReply::json("{}", 404));
  EXPECT_EQ(ftpd_of(json::parse(call(config_, "homebrew", {{"refresh", "true"}})))["latest_tag"], "v9");
  EXPECT_EQ(ftpd_of(json::parse(call(config_, "homebrew", {{"refresh", true}})))["latest_tag"], nullptr);
}

TEST_F(HomebrewTool, InstallDownloadsAndSendsTheNro) {
  EXPECT_EQ(call(config_, "homebrew", {{"install", "ftpd"}, {"refresh", true}}),
            json({{"installed", "ftpd"}, {"path", (tmp_ / "dl" / "ftpd.nro").string()}}).dump());
  EXPECT_EQ(console_.read(sd_, "/switch/ftpd.nro"), nro_);
  EXPECT_EQ(call(config_, "homebrew", {{"install", ""}}), "error: not found: unknown homebrew ''");
}

TEST(SearchGamesTool, AsksTheConfiguredIndexAndWritesHitsWithSortedKeys) {
  testing::ScriptedHttpServer index;
  json hits = json::array({
      {{"id", "g1"}, {"gameSlug", "zelda"}, {"title", "Zelda"}, {"platform", "switch"}, {"source", "s"},
       {"host", "h"}, {"url", "https://x/z"}, {"linkType", "magnet"}, {"supportedBy", {"rd"}},
       {"rawgRating", 4.5}, {"linkCount", 1}, {"size", 123},
       {"links", {{{"id", "l1"}, {"host", "h"}, {"url", "u"}, {"linkType", "magnet"}, {"supportedBy", {"tb"}}}}}},
      {{"id", "g2"}, {"gameSlug", "mario"}, {"title", "Mario"}}});
  index.route("GET", "/games", testing::ScriptedReply::json(hits.dump()));
  Config config = config_defaults();
  config.gamesearch_base = index.base();

  EXPECT_EQ(call(config, "search_games", {{"query", "zel da"}, {"limit", 2}}),
            R"([{"cover":null,"gameSlug":"zelda","host":"h","id":"g1","linkCount":1,"linkType":"magnet",)"
            R"("links":[{"host":"h","id":"l1","linkType":"magnet","supportedBy":["tb"],"url":"u"}],)"
            R"("platform":"switch","rawgCover":null,"rawgRating":4.5,"rawgReleased":null,"size":123,"source":"s",)"
            R"("supportedBy":["rd"],"title":"Zelda","url":"https://x/z"},)"
            R"({"cover":null,"gameSlug":"mario","host":"","id":"g2","linkCount":0,"linkType":"",)"
            R"("platform":"","rawgCover":null,"rawgRating":null,"rawgReleased":null,"size":null,"source":"",)"
            R"("supportedBy":[],"title":"Mario","url":""}])");
  // Without a query the empty text is searched with 10; a larger limit keeps its low 32 bits.
  (void)call(config, "search_games");
  (void)call(config, "search_games", {{"query", 5}, {"limit", 4294967297ULL}});
  auto requests = index.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].query, "platform=switch&limit=2&q=zel%20da");
  EXPECT_EQ(requests[1].query, "platform=switch&limit=10");
  EXPECT_EQ(requests[2].query, "platform=switch&limit=1");
}

TEST(ToolNames, AreExactAndTheContextIsJobZero) {
  Config config = config_defaults();
  EXPECT_EQ(call(config, ""), "error: invalid data: unknown tool ''");
  EXPECT_EQ(call(config, "Doctor"), "error: invalid data: unknown tool 'Doctor'");
  JobContext job = tool_job_context();
  EXPECT_EQ(job_id(job), 0u);
  EXPECT_EQ(job.slot()->job.kind, "test");
  EXPECT_EQ(job.slot()->job.label, "test");
  EXPECT_FALSE(job.cancel_requested());
}

}  // namespace
}  // namespace quorvex
