#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include <pthread.h>

#include "quorvex/core/error.hpp"

namespace quorvex::window {

// One thread that runs the page's commands one at a time, in arrival order, off the main loop.
class CommandThread {
 public:
  using Task = std::function<void()>;

  // Starts the thread with an 8 MiB stack.
  [[nodiscard]] static Result<std::unique_ptr<CommandThread>> start(const char* name = "commands");

  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;
  // Drops the tasks not yet started and joins: blocks until the running task returns.
  ~CommandThread();

  // Callable from any thread.
  void post(Task task);
  // Drops the tasks not yet started; the running one goes on. Later posts are dropped.
  void stop();

 private:
  CommandThread() = default;
  static void* run(void* self);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  pthread_t thread_{};
};

}  // namespace quorvex::window
