#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "quorvex/config/config.hpp"
#include "quorvex/core/error.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/mcp/http_front.hpp"

namespace quorvex {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// One start of the server, shared by its thread and whoever started it: the request to stop, and
// whether it still holds its port or why it ended.
class McpServerRun {
 public:
  // Asks the server to end; its listener sees this within about 50 ms.
  void stop() const { stop_->store(true); }
  [[nodiscard]] bool stop_requested() const { return stop_->load(); }
  [[nodiscard]] const StopFlag& stop_flag() const { return stop_; }

  // The starter, once the port is bound and about to be handed to the server thread.
  void listening();
  // Whoever closed the listening socket or could not open one: the error it ended on, empty after a stop.
  void ended(std::string error);

  // Why this server does not serve; none while it serves, or after it ended on a stop.
  [[nodiscard]] std::optional<std::string> failure() const;
  // Waits up to `limit` until this server holds no listening socket; false when it still holds one.
  [[nodiscard]] bool wait_closed(std::chrono::milliseconds limit) const;

 private:
  StopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool open_ = false;
  std::optional<std::string> failure_;
};

// Body of a server thread, given its bound port: serves until stopped. An error goes to standard error as
// "MCP server: {}"; either way the end is recorded in `run` once the listening socket is closed.
void run_mcp_server_thread(UniqueFd listener, Config config, std::shared_ptr<McpServerRun> run);

// Binds 127.0.0.1:port (port 0: any free port). Failure: "MCP bind 127.0.0.1:{}: {}".
[[nodiscard]] Result<UniqueFd> bind_mcp_listener(std::uint16_t port);
// Serves the bound listener until the stop flag is set (seen within about 50 ms).
// Failures: the I/O error of non-blocking mode, "MCP accept: {}".
[[nodiscard]] Status serve_mcp_listener(UniqueFd listener, Config config, StopFlag stop,
                                        const McpServerOptions& options = {});

// The port a bound socket listens on.
[[nodiscard]] std::uint16_t bound_port(int fd);

}  // namespace quorvex
