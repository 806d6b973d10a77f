#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::window {

// One page callback listening to one event.
struct Listener {
  std::uint32_t event_id = 0;  // the number that listen answers and unlisten takes
  std::uint32_t handler = 0;   // the page's callback number (from transformCallback)
};

// The page's event listeners, by event name. Main thread only.
class EventListeners {
 public:
  std::uint32_t listen(std::string_view event, std::uint32_t handler);
  // False when no listener of that event has that id.
  bool unlisten(std::string_view event, std::uint32_t event_id);
  [[nodiscard]] std::vector<Listener> of(std::string_view event) const;
  // A new page has no callbacks: every listener of the old one goes.
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    std::string event;
    Listener listener;
  };
  std::vector<Entry> entries_;  // in listen order, which is delivery order
  std::uint32_t next_id_ = 0;
};

// Event names: letters, digits and "-", "/", ":", "_", at least one character.
[[nodiscard]] bool valid_event_name(std::string_view name);

}  // namespace quorvex::window
