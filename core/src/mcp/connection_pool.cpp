#include "mcp/connection_pool.hpp"

#include <system_error>
#include <thread>
#include <utility>

namespace quorvex {

ConnectionPool::ConnectionPool(std::shared_ptr<const Config> config, const McpServerOptions& options)
    : state_(std::make_shared<State>()) {
  state_->config = std::move(config);
  state_->options = options;
}

ConnectionPool::~ConnectionPool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closing = true;
  }
  state_->wake.notify_all();
}

bool ConnectionPool::wait_for_room(std::chrono::milliseconds wait) {
  std::unique_lock lock(state_->mutex);
  return state_->room.wait_for(lock, wait, [&] {
    return state_->serving + state_->waiting.size() < state_->options.max_connections;
  });
}

bool ConnectionPool::serve(UniqueFd connection, std::chrono::steady_clock::time_point accepted) {
  bool start_thread = false;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->serving + state_->waiting.size() >= state_->options.max_connections) return false;
    state_->waiting.push_back({std::move(connection), accepted});
    // Each waiting connection needs a thread of its own: a slow tool call must not hold up the next request.
    if (state_->idle < state_->waiting.size()) {
      start_thread = true;
      ++state_->threads;
    }
  }
  if (!start_thread) {
    state_->wake.notify_one();
    return true;
  }
  try {
    std::thread([state = state_] { work(state); }).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(state_->mutex);
    --state_->threads;
    // A thread still running takes it up when it is done; with none, this connection is refused.
    if (state_->threads == 0) {
      state_->waiting.clear();
      return false;
    }
  }
  return true;
}

void ConnectionPool::work(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    ++state->idle;
    state->wake.wait(lock, [&] { return !state->waiting.empty() || state->closing; });
    --state->idle;
    if (state->waiting.empty()) break;
    Taken taken = std::move(state->waiting.front());
    state->waiting.pop_front();
    ++state->serving;
    lock.unlock();
    serve_mcp_connection(*state->config, std::move(taken.connection), state->options, taken.accepted);
    lock.lock();
    --state->serving;
    state->room.notify_all();
  }
  --state->threads;
}

}  // namespace quorvex
