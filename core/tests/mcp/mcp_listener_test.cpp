#include "quorvex/mcp/mcp_listener.hpp"

#include <gtest/gtest.h>

#include "mcp_test_server.hpp"

namespace quorvex {
namespace {

using testing::McpTestServer;

std::string run_thread_capturing_stderr(std::uint16_t port, bool stopped) {
  ::testing::internal::CaptureStderr();
  run_mcp_server_thread(config_defaults(), port, std::make_shared<std::atomic<bool>>(stopped));
  return ::testing::internal::GetCapturedStderr();
}

TEST(McpServerThread, SecondServerOnThePortEndsWithTheBindMessage) {
  McpTestServer first;
  EXPECT_EQ(run_thread_capturing_stderr(first.port(), false),
            fmt::format("MCP server: MCP bind 127.0.0.1:{}: Address already in use (os error 98)\n", first.port()));
  // The first one still serves.
  EXPECT_EQ(testing::exchange(first.port(), "GET /health HTTP/1.1\r\n\r\n"),
            testing::http_response(200, "OK", R"({"ok":true,"server":"quorvex-switch"})"));
}

TEST(McpServerThread, StopFlagEndsItQuietly) {
  auto listener = bind_mcp_listener(0);
  ASSERT_TRUE(listener);
  std::uint16_t port = bound_port(listener->get());
  listener->reset();  // free again for the thread
  EXPECT_EQ(run_thread_capturing_stderr(port, true), "");
}

}  // namespace
}  // namespace quorvex
