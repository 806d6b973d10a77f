#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "main_thread_queue.hpp"

namespace quorvex::window {

class WebWindow;

// Events to the page from any thread: checked where they are emitted, delivered on the main
// loop in emit order. Events emitted while no window is bound are dropped.
class EventChannel {
 public:
  explicit EventChannel(std::shared_ptr<MainThreadQueue> queue) : queue_(std::move(queue)) {}

  void bind(std::weak_ptr<WebWindow> window);

  // False when the event is refused (a bad name, a payload that is not JSON); the event is then lost.
  bool emit(std::string_view name, std::string payload_json);

 private:
  std::shared_ptr<MainThreadQueue> queue_;
  std::mutex mutex_;
  std::weak_ptr<WebWindow> window_;
};

}  // namespace quorvex::window
