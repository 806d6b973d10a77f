#include "quorvex/mcp/jsonrpc_handler.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

using nlohmann::json;

// What the client reads: compact text of the reply, or "no reply".
std::string answer(std::string_view request_text) {
  json request = json::parse(request_text, nullptr, false);
  json reply = handle_mcp_request(config_defaults(), request.is_discarded() ? json() : request);
  return reply.is_null() ? "no reply" : reply.dump();
}

struct RpcCase {
  const char* request;
  const char* reply;
};

TEST(JsonRpcHandler, EnvelopeIdsNotificationsAndMethods) {
  const std::vector<RpcCase> cases = {
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "no reply"},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", "no reply"},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"doctor"}})", "no reply"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "no reply"},
      {R"("ping")", "no reply"},
      {R"({"jsonrpc":"2.0","id":7,"method":"notifications/initialized"})",
       R"({"error":{"code":-32601,"message":"unknown method notifications/initialized"},"id":7,"jsonrpc":"2.0"})"},
      {R"({"id":"a","method":"ping"})", R"({"id":"a","jsonrpc":"2.0","result":{}})"},
      {R"({"id":0,"method":"ping"})", R"({"id":0,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":false,"method":"ping"})", R"({"id":false,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":"","method":"ping"})", R"({"id":"","jsonrpc":"2.0","result":{}})"},
      {R"({"id":[],"method":"ping"})", R"({"id":[],"jsonrpc":"2.0","result":{}})"},
      {R"({"id":{"b":1,"a":[2]},"method":"ping"})", R"({"id":{"a":[2],"b":1},"jsonrpc":"2.0","result":{}})"},
      {R"({"id":1,"method":5})",
       R"({"error":{"code":-32601,"message":"unknown method "},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1})", R"({"error":{"code":-32601,"message":"unknown method "},"id":1,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"Ping"})", R"({"error":{"code":-32601,"message":"unknown method Ping"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"1.0","id":2,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})",
       R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"protocolVersion":"2024-11-05",)"
       R"("serverInfo":{"name":"quorvex-switch","version":"0.1.1"}}})"},
      {R"({"id":3,"method":"tools/call"})",
       R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"invalid data: unknown tool ''","type":"text"}],"isError":true}})"},
      {R"({"id":4,"method":"tools/call","params":{"name":"Doctor"}})",
       R"({"id":4,"jsonrpc":"2.0","result":{"content":[{"text":"invalid data: unknown tool 'Doctor'","type":"text"}],"isError":true}})"},
      {R"({"id":5,"method":"tools/call","params":{"name":"nsp_split","arguments":"x"}})",
       R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"invalid data: path is required","type":"text"}],"isError":true}})"},
      {R"({"id":6,"method":"tools/call","params":["nsp_split"]})",
       R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"invalid data: unknown tool ''","type":"text"}],"isError":true}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(answer(c.request), c.reply) << c.request;
}

TEST(JsonRpcHandler, SuccessfulToolTextIsTheCompactResult) {
  testing::TempDir dir;
  testing::write_file(dir / "game.nsp", "abc");
  std::string path = (dir / "game.nsp").string();
  json reply = handle_mcp_request(config_defaults(), {{"id", 1}, {"method", "tools/call"},
                                                      {"params", {{"name", "nsp_split"},
                                                                  {"arguments", {{"path", path}, {"chunk_mb", 1}}}}}});
  json parts = {{"parts", {path + ".00"}}};
  EXPECT_EQ(reply.dump(), json({{"id", 1}, {"jsonrpc", "2.0"},
                                {"result", {{"content", {{{"type", "text"}, {"text", parts.dump()}}}}, {"isError", false}}}})
                              .dump());
}

constexpr const char* expected_tools =
    R"({"id":1,"jsonrpc":"2.0","result":{"tools":[)"
    R"({"description":"Probe the console: MTP storages, Tinfoil USB mode, FTP host and sys-con config.","inputSchema":{"properties":{},"type":"object"},"name":"switch_status"},)"
    R"({"description":"Run the app's preflight checks and return each check with ok/detail.","inputSchema":{"properties":{},"type":"object"},"name":"doctor"},)"
    R"({"description":"List files in an MTP storage (SD card, install folders, installed games, saves, album).","inputSchema":{"properties":{"path":{"description":"Absolute path inside the storage, e.g. /switch. Default /.","type":"string"},"storage":{"description":"Storage unit to read.","enum":["sd","nand_user","nand_system","sd_install","nand_install","installed","saves","album","gamecard"],"type":"string"}},"required":["storage"],"type":"object"},"name":"list_storage"},)"
    R"({"description":"List installed titles reported by the MTP responder, or local packages in the download folder.","inputSchema":{"properties":{"source":{"description":"Default installed.","enum":["installed","local"],"type":"string"}},"type":"object"},"name":"library"},)"
    R"({"description":"Send a local NSP/NSZ/XCI/XCZ/NRO to the console using the configured or given transport.","inputSchema":{"properties":{"path":{"description":"Local file path.","type":"string"},"via":{"description":"Override the configured target.","enum":["sd","nand","tinfoil","network"],"type":"string"}},"required":["path"],"type":"object"},"name":"install_file"},)"
    R"({"description":"List every storage unit the MTP responder exposes with free/total space.","inputSchema":{"properties":{},"type":"object"},"name":"list_storages"},)"
    R"({"description":"Drive the sys-con virtual pad. Press buttons, set sticks, or detach the pad.","inputSchema":{"properties":{"buttons":{"description":"Buttons held in this packet, e.g. [\"a\"] or [\"l\",\"r\"].","items":{"type":"string"},"type":"array"},"hold_ms":{"description":"Press, hold, release for this long. 0 leaves buttons held.","type":"integer"},"left":{"description":"Left stick x,y in -1..1.","items":{"type":"number"},"type":"array"},"release":{"description":"Detach the pad.","type":"boolean"},"right":{"description":"Right stick x,y in -1..1.","items":{"type":"number"},"type":"array"}},"type":"object"},"name":"pad"},)"
    R"({"description":"Search the configured game index for a title.","inputSchema":{"properties":{"limit":{"description":"Default 10.","type":"integer"},"query":{"type":"string"}},"required":["query"],"type":"object"},"name":"search_games"},)"
    R"({"description":"List the NRO homebrew catalog, optionally installing one.","inputSchema":{"properties":{"install":{"description":"Catalog id to install, e.g. sys-con.","type":"string"},"refresh":{"description":"Re-query GitHub releases.","type":"boolean"}},"type":"object"},"name":"homebrew"},)"
    R"({"description":"Split an NSP/XCI for FAT32 into .00/.01 parts.","inputSchema":{"properties":{"chunk_mb":{"description":"Default 4095.","type":"integer"},"path":{"type":"string"}},"required":["path"],"type":"object"},"name":"nsp_split"},)"
    R"({"description":"Merge a .00/.01 split set back into one file.","inputSchema":{"properties":{"out":{"description":"Output path.","type":"string"},"path":{"description":"The base path, e.g. /x/game.nsp.","type":"string"}},"required":["path","out"],"type":"object"},"name":"nsp_merge"})"
    R"(]}})";

TEST(JsonRpcHandler, ToolsListIsSentByteForByte) {
  EXPECT_EQ(answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"), expected_tools);
}

}  // namespace
}  // namespace quorvex
