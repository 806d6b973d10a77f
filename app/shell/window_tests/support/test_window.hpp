#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "command_handler.hpp"
#include "event_channel.hpp"
#include "main_thread_queue.hpp"
#include "web_window.hpp"

namespace quorvex::window::testing {

// A window showing a test page whose module script (/assets/test.js) is `script`, with the
// given command backend. Main thread only.
class TestWindow {
 public:
  TestWindow(std::string script, CommandBackend backend);

  [[nodiscard]] WebWindow& window() { return **window_; }
  [[nodiscard]] WebKitWebView* view() { return window().view(); }
  [[nodiscard]] const std::shared_ptr<EventChannel>& events() const { return events_; }
  [[nodiscard]] const std::shared_ptr<MainThreadQueue>& queue() const { return queue_; }

  // Evaluates an expression in the page and gives its value as JSON (nothing on an exception).
  std::optional<nlohmann::json> eval(const std::string& expression);
  // Evaluates the expression until it is true.
  bool wait_for(const std::string& expression, std::chrono::milliseconds timeout = std::chrono::seconds(20));

 private:
  std::shared_ptr<MainThreadQueue> queue_;
  std::shared_ptr<EventChannel> events_;
  std::optional<std::shared_ptr<WebWindow>> window_;
};

}  // namespace quorvex::window::testing
