#include "event_listeners.hpp"

#include <algorithm>

namespace quorvex::window {

std::uint32_t EventListeners::listen(std::string_view event, std::uint32_t handler) {
  const std::uint32_t id = ++next_id_;
  entries_.push_back(Entry{std::string(event), Listener{id, handler}});
  return id;
}

bool EventListeners::unlisten(std::string_view event, std::uint32_t event_id) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
    return e.listener.event_id == event_id && e.event == event;
  });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::vector<Listener> EventListeners::of(std::string_view event) const {
  std::vector<Listener> out;
  for (const Entry& e : entries_) {
    if (e.event == event) out.push_back(e.listener);
  }
  return out;
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

}  // namespace quorvex::window
