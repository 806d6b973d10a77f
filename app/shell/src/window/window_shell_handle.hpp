#pragma once

#include <memory>

#include "event_channel.hpp"
#include "quorvex/app/shell_api.hpp"

namespace quorvex::window {

// The application's handle on the window: events from any thread, dropped when refused.
class WindowShellHandle final : public app::ShellHandle {
 public:
  explicit WindowShellHandle(std::shared_ptr<EventChannel> events) : events_(std::move(events)) {}
  void emit_event(std::string_view name, std::string payload_json) override {
    (void)events_->emit(name, std::move(payload_json));
  }

 private:
  std::shared_ptr<EventChannel> events_;
};

}  // namespace quorvex::window
