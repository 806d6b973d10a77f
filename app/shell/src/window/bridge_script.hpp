#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "event_listeners.hpp"

namespace quorvex::window {

// The script message handler the bridge posts to.
inline constexpr std::string_view kMessageHandlerName = "quorvex";

// The bridge, injected at document start before the page's own script: window.__QUORVEX_BRIDGE__
// with invoke(cmd, args) -> Promise and transformCallback(fn, once) -> number.
[[nodiscard]] std::string_view bridge_script();

// Script that calls each listener's callback with {event, id, payload}; payload_json is parsed
// once in the page, so it travels as an escaped JSON string.
[[nodiscard]] std::string event_script(std::string_view event, const std::vector<Listener>& listeners,
                                       std::string_view payload_json);

}  // namespace quorvex::window
