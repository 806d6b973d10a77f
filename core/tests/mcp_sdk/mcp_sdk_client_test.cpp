// The tool server driven by a real MCP client: the official TypeScript SDK over its Streamable HTTP
// transport, run with node. Its packages are installed here with `npm ci` from the pinned lock file.

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../mcp/mcp_test_server.hpp"
#include "quorvex_testing/fake_mtp_responder.hpp"
#include "quorvex_testing/pad_receiver.hpp"
#include "quorvex_testing/temp_dir.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path client_dir = fs::path(__FILE__).parent_path() / "sdk_client";

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command; its standard output, and its exit status in status.
std::string run(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return out;
  }
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  int raw = ::pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// npm ci when node_modules is missing or older than the manifests.
void install_client_packages() {
  fs::path stamp = client_dir / "node_modules" / ".package-lock.json";
  std::error_code ec;
  if (fs::exists(stamp, ec) && fs::last_write_time(stamp, ec) >= fs::last_write_time(client_dir / "package-lock.json", ec) &&
      fs::last_write_time(stamp, ec) >= fs::last_write_time(client_dir / "package.json", ec))
    return;
  int status = 0;
  std::string log = run("cd " + shell_quoted(client_dir.string()) + " && npm ci --no-audit --no-fund 2>&1", status);
  ASSERT_EQ(status, 0) << "npm ci failed:\n" << log;
}

std::string text_of(const json& tool_result) { return tool_result["content"][0]["text"].get<std::string>(); }

TEST(McpSdkClient, SessionOfTheOfficialSdkGetsTheServersAnswers) {
  int status = 0;
  run("node --version >/dev/null 2>&1 && npm --version >/dev/null 2>&1", status);
  ASSERT_EQ(status, 0) << "node and npm are needed; run scripts/bootstrap";
  install_client_packages();
  if (HasFatalFailure()) return;

  testing::FakeMtpResponder console;
  console.add_storage("SD Card");
  testing::ScopedFakeMtp bus(console);
  testing::PadReceiver receiver;
  testing::TempDir tmp;
  std::string data = testing::pattern_bytes(2 * 1048576 + 7);
  testing::write_file(tmp / "game.nsp", data);
  std::string package = (tmp / "game.nsp").string();
  std::string merged = (tmp / "merged.nsp").string();

  Config config = config_defaults();
  config.syscon_addr = "127.0.0.1";
  config.syscon_port = receiver.port();
  config.download_dir = (tmp / "downloads").string();
  testing::McpTestServer server(config);

  std::string output = run("timeout 120 node " + shell_quoted((client_dir / "session.mjs").string()) + " " +
                               shell_quoted(server.url()) + " " + shell_quoted(package) + " " + shell_quoted(merged) + " 2>&1",
                           status);
  ASSERT_EQ(status, 0) << output;
  json got = json::parse(output, nullptr, false);
  ASSERT_FALSE(got.is_discarded()) << output;

  EXPECT_EQ(got["errors"], json::array());
  EXPECT_EQ(got["server"], json({{"name", "quorvex-switch"}, {"version", "0.1.1"}}));
  EXPECT_EQ(got["protocolVersion"], "2024-11-05");
  EXPECT_EQ(got["capabilities"], json({{"tools", json::object()}}));
  EXPECT_EQ(got["ping"], json::object());

  std::vector<std::string> names;
  for (const auto& tool : got["tools"]) names.push_back(tool["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"switch_status", "doctor", "list_storage", "library", "install_file",
                                             "list_storages", "pad", "search_games", "homebrew", "nsp_split",
                                             "nsp_merge"}));
  EXPECT_EQ(got["tools"][9]["inputSchema"]["required"], json({"path"}));

  EXPECT_EQ(got["doctor"]["isError"], false);
  json checks = json::parse(text_of(got["doctor"]));
  EXPECT_EQ(checks.size(), 9u);
  EXPECT_EQ(checks[0].dump().substr(0, 10), R"({"detail":)");

  EXPECT_EQ(got["split"]["isError"], false);
  EXPECT_EQ(text_of(got["split"]), json({{"parts", {package + ".00", package + ".01", package + ".02"}}}).dump());
  EXPECT_EQ(got["merge"]["isError"], false);
  EXPECT_EQ(text_of(got["merge"]), json({{"bytes", data.size()}, {"out", merged}}).dump());
  EXPECT_EQ(testing::read_file(merged), data);

  EXPECT_EQ(got["pad"]["isError"], false);
  EXPECT_EQ(text_of(got["pad"]), R"({"buttons":12,"connected":true})");
  auto datagram = receiver.next();
  ASSERT_TRUE(datagram);
  EXPECT_EQ(datagram->buttons, 12u);
  EXPECT_EQ(datagram->active, 1);

  EXPECT_EQ(got["unknown"]["isError"], true);
  EXPECT_EQ(text_of(got["unknown"]), "invalid data: unknown tool 'no_such_tool'");
}

}  // namespace
}  // namespace quorvex
