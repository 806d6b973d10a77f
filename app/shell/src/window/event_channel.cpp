#include "event_channel.hpp"

#include "event_listeners.hpp"
#include "json_text.hpp"
#include "web_window.hpp"

namespace quorvex::window {

void EventChannel::bind(std::weak_ptr<WebWindow> window) {
  std::lock_guard lock(mutex_);
  window_ = std::move(window);
}

bool EventChannel::emit(std::string_view name, std::string payload_json) {
  if (!valid_event_name(name) || !is_json(payload_json)) return false;
  std::weak_ptr<WebWindow> window;
  {
    std::lock_guard lock(mutex_);
    window = window_;
  }
  queue_->post([window, name = std::string(name), payload = std::move(payload_json)] {
    if (auto w = window.lock()) w->deliver_event(name, payload);
  });
  return true;
}

}  // namespace quorvex::window
