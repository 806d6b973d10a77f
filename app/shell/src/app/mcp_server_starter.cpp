#include "quorvex/app/mcp_server_starter.hpp"

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvex::app {
namespace {

std::mutex starter_mutex;
McpServerStarter installed;

Status start_server_thread(Config config, std::uint16_t port, std::shared_ptr<McpServerRun> run) {
  UniqueFd listener = TRY(bind_mcp_listener(port));
  run->listening();
  try {
    std::thread(run_mcp_server_thread, std::move(listener), std::move(config), std::move(run)).detach();
  } catch (const std::system_error&) {
    // The listening socket closed with the thread that could not start.
    return fail(CoreError::message("failed to spawn thread"));
  }
  return {};
}

}  // namespace

McpServerStarter replace_mcp_server_starter(McpServerStarter starter) {
  std::lock_guard lock(starter_mutex);
  return std::exchange(installed, std::move(starter));
}

Status start_mcp_server(Config config, std::uint16_t port, std::shared_ptr<McpServerRun> run) {
  McpServerStarter starter;
  {
    std::lock_guard lock(starter_mutex);
    starter = installed;
  }
  if (!starter) starter = start_server_thread;
  return starter(std::move(config), port, std::move(run));
}

}  // namespace quorvex::app
