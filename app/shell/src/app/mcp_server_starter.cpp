#include "quorvex/app/mcp_server_starter.hpp"

#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "quorvex/mcp/mcp_listener.hpp"

namespace quorvex::app {
namespace {

std::mutex starter_mutex;
McpServerStarter installed;

void start_server_thread(Config config, std::uint16_t port, std::shared_ptr<std::atomic<bool>> stop) {
  try {
    std::thread(run_mcp_server_thread, std::move(config), port, std::move(stop)).detach();
  } catch (const std::system_error&) {
    // No server this time; the handle still names the port, as after a failed bind.
    std::fputs("MCP server: failed to spawn thread\n", stderr);
  }
}

}  // namespace

McpServerStarter replace_mcp_server_starter(McpServerStarter starter) {
  std::lock_guard lock(starter_mutex);
  return std::exchange(installed, std::move(starter));
}

void start_mcp_server(Config config, std::uint16_t port, std::shared_ptr<std::atomic<bool>> stop) {
  McpServerStarter starter;
  {
    std::lock_guard lock(starter_mutex);
    starter = installed;
  }
  if (!starter) starter = start_server_thread;
  starter(std::move(config), port, std::move(stop));
}

}  // namespace quorvex::app
