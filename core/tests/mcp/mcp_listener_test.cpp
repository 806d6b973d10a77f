#include "quorvex/mcp/mcp_listener.hpp"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "mcp_test_server.hpp"

namespace quorvex {
namespace {

using namespace std::chrono_literals;

TEST(McpServerThread, BindingATakenPortFailsWithTheBindMessage) {
  testing::McpTestServer first;
  auto second = bind_mcp_listener(first.port());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().text(),
            fmt::format("MCP bind 127.0.0.1:{}: Address already in use (os error 98)", first.port()));
  // The first one still serves.
  EXPECT_EQ(testing::exchange(first.port(), "GET /health HTTP/1.1\r\n\r\n"),
            testing::http_response(200, "OK", R"({"ok":true,"server":"quorvex-switch"})"));
}

// The end is recorded only once the port is free again: a start that waited for it binds the same port.
TEST(McpServerThread, AStopEndsItQuietlyAndFreesThePort) {
  auto listener = bind_mcp_listener(0);
  ASSERT_TRUE(listener);
  const std::uint16_t port = bound_port(listener->get());
  auto run = std::make_shared<McpServerRun>();
  run->listening();
  ::testing::internal::CaptureStderr();
  std::thread server(run_mcp_server_thread, std::move(*listener), config_defaults(), run);
  EXPECT_EQ(testing::exchange(port, "GET /health HTTP/1.1\r\n\r\n"),
            testing::http_response(200, "OK", R"({"ok":true,"server":"quorvex-switch"})"));
  EXPECT_FALSE(run->wait_closed(0ms));

  run->stop();
  EXPECT_TRUE(run->wait_closed(10s));
  EXPECT_TRUE(bind_mcp_listener(port)) << "the port is still held";
  server.join();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(run->failure(), std::nullopt);
}

TEST(McpServerThread, AnAcceptErrorEndsItAndIsRecorded) {
  // A socket that was never put to listen: accept fails at once.
  UniqueFd not_listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(not_listening);
  auto run = std::make_shared<McpServerRun>();
  run->listening();
  ::testing::internal::CaptureStderr();
  run_mcp_server_thread(std::move(not_listening), config_defaults(), run);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "MCP server: MCP accept: Invalid argument (os error 22)\n");
  EXPECT_EQ(run->failure(), "MCP accept: Invalid argument (os error 22)");
  EXPECT_TRUE(run->wait_closed(0ms));
}

}  // namespace
}  // namespace quorvex
