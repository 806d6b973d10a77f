#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "quorvex/config/config.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/mcp/http_front.hpp"

namespace quorvex {

// Serves the listener's connections, each on a thread of its own, on threads kept for reuse: a sleeping
// thread woken for a connection runs at once, while a thread made for it can wait a whole time slice on a
// busy machine. At most options.max_connections are served or waiting at once.
class ConnectionPool {
 public:
  ConnectionPool(std::shared_ptr<const Config> config, const McpServerOptions& options);
  // Lets the threads end once every connection taken has been served.
  ~ConnectionPool();
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Hands the connection, accepted at `accepted`, to a thread; false (and the connection closed) when the
  // bound is reached.
  bool serve(UniqueFd connection, std::chrono::steady_clock::time_point accepted);
  // Whether another connection may be taken, waiting up to `wait` for one to end when the bound is reached.
  [[nodiscard]] bool wait_for_room(std::chrono::milliseconds wait);

 private:
  struct Taken {
    UniqueFd connection;
    std::chrono::steady_clock::time_point accepted;
  };

  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable room;
    std::deque<Taken> waiting;
    std::size_t serving = 0;
    std::size_t idle = 0;
    std::size_t threads = 0;
    bool closing = false;
    std::shared_ptr<const Config> config;
    McpServerOptions options;
  };

  static void work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace quorvex
