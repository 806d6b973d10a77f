#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quorvex::window {

// The one road from any thread to the GTK main loop. Tasks run on the main loop in the order
// they were posted, whichever thread posted them.
class MainThreadQueue : public std::enable_shared_from_this<MainThreadQueue> {
 public:
  static std::shared_ptr<MainThreadQueue> create();

  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Callable from any thread. A task posted from a running task runs after the tasks queued before it.
  void post(std::function<void()> task);

 private:
  MainThreadQueue() = default;
  static int drain(void* self);

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool scheduled_ = false;  // a drain is queued on the main loop or running
};

}  // namespace quorvex::window
