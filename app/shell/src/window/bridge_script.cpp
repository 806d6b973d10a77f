#include "bridge_script.hpp"

#include <fmt/format.h>

#include "json_text.hpp"

namespace quorvex::window {

namespace {

// Answers come back as the text {"ok":value} or {"err":value}: WebKit's own error reply would reach
// the page as an Error object, and the page expects the bare error text.
constexpr std::string_view kBridge = R"js((function () {
  'use strict';
  if (window.__QUORVEX_BRIDGE__) return;
  var channel = window.webkit.messageHandlers.quorvex;
  var callbacks = new Map();
  var nextCallback = 1;

  function transformCallback(callback, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: callback, once: !!once });
    return id;
  }

  function invoke(cmd, args) {
    var message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args == null ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage(message).then(function (reply) {
      var answer = JSON.parse(reply);
      if ('err' in answer) throw answer.err;
      return answer.ok;
    });
  }

  function dispatch(event, listeners, payload) {
    for (var i = 0; i < listeners.length; i++) {
      var entry = callbacks.get(listeners[i][1]);
      if (!entry) continue;
      if (entry.once) callbacks.delete(listeners[i][1]);
      try {
        entry.fn({ event: event, id: listeners[i][0], payload: payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  // Events reach their callbacks in a task of their own, in order. WebKit may run an event's
  // script before the promise steps of an answer that arrived just before it; a task later, that
  // answer has been handled to its end, so a job's events follow the answer that started it.
  var waiting = [];
  var wake = null;
  if (typeof MessageChannel === 'function') {
    var tasks = new MessageChannel();
    tasks.port1.onmessage = flush;
    wake = function () { tasks.port2.postMessage(null); };
  }

  function flush() {
    var batch = waiting;
    waiting = [];
    for (var i = 0; i < batch.length; i++) dispatch(batch[i][0], batch[i][1], batch[i][2]);
  }

  function deliver(event, listeners, payloadText) {
    waiting.push([event, listeners, JSON.parse(payloadText)]);
    if (waiting.length > 1) return;
    if (wake) wake();
    else flush();
  }

  window.__QUORVEX_BRIDGE__ = { invoke: invoke, transformCallback: transformCallback };
  Object.defineProperty(window, '__QUORVEX_DELIVER__', { value: deliver });
})();
)js";

}  // namespace

std::string_view bridge_script() { return kBridge; }

std::string event_script(std::string_view event, const std::vector<Listener>& listeners,
                         std::string_view payload_json) {
  std::string pairs;
  for (const Listener& l : listeners) {
    if (!pairs.empty()) pairs += ',';
    pairs += fmt::format("[{},{}]", l.event_id, l.handler);
  }
  return fmt::format("window.__QUORVEX_DELIVER__&&window.__QUORVEX_DELIVER__({},[{}],{});", json_string(event), pairs,
                     json_string(payload_json));
}

}  // namespace quorvex::window
