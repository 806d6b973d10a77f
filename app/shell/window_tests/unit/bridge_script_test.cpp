// The injected bridge and the event scripts, run in a bare JavaScriptCore context with a stub
// message handler in place of WebKit's.
#include <jsc/jsc.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "bridge_script.hpp"
#include "json_text.hpp"
#include "pending_reply.hpp"

namespace quorvex::window {
namespace {

using nlohmann::json;

constexpr std::string_view kStub = R"js(
var window = globalThis;
window.sent = [];
window.replies = {};
window.webkit = { messageHandlers: { quorvex: { postMessage: function (m) {
  window.sent.push(m);
  return Promise.resolve(window.replies[JSON.parse(m).cmd]);
} } } };
window.settled = {};
// The page's task queue: tasks wait until the test runs them.
window.tasks = [];
function MessageChannel() {
  var port1 = { onmessage: null };
  this.port1 = port1;
  this.port2 = { postMessage: function () { window.tasks.push(function () { port1.onmessage({}); }); } };
}
function runTasks() { while (window.tasks.length) window.tasks.shift()(); }
function track(key, promise) {
  promise.then(function (v) { window.settled[key] = { ok: v }; },
               function (e) { window.settled[key] = { err: e, type: typeof e }; });
}
)js";

class BridgeScript : public ::testing::Test {
 protected:
  BridgeScript() : context_(jsc_context_new()) {
    run(kStub);
    run(bridge_script());
  }
  ~BridgeScript() override { g_object_unref(context_); }

  // Runs a script and gives its completion value as JSON text.
  std::string run(std::string_view code) {
    JSCValue* value = jsc_context_evaluate(context_, code.data(), static_cast<gssize>(code.size()));
    if (JSCException* e = jsc_context_get_exception(context_)) {
      ADD_FAILURE() << jsc_exception_get_message(e) << " in " << code;
      jsc_context_clear_exception(context_);
    }
    std::string out = "null";
    if (!jsc_value_is_undefined(value)) {
      gchar* text = jsc_value_to_json(value, 0);
      if (text != nullptr) out = text;
      g_free(text);
    }
    g_object_unref(value);
    return out;
  }
  json eval(std::string_view code) { return json::parse(run(code)); }

  void reply(std::string_view cmd, const std::string& envelope) {
    run("window.replies[" + json_string(cmd) + "] = " + json_string(envelope) + ";");
  }

  JSCContext* context_;
};

TEST_F(BridgeScript, InvokeSendsNameAndArgumentsAndSettlesWithTheEnvelope) {
  reply("snapshot", resolved_envelope(R"({"jobs":[],"mcp_port":3939})"));
  reply("reveal", rejected_envelope(json_string("invalid args `path` for command `reveal`: bad")));
  reply("none", resolved_envelope("null"));

  run("track('a', window.__QUORVEX_BRIDGE__.invoke('snapshot'));"
      "track('b', window.__QUORVEX_BRIDGE__.invoke('reveal', {path: 5, extra: [1, 'x']}));"
      "track('c', window.__QUORVEX_BRIDGE__.invoke('none', null));");

  EXPECT_EQ(eval("window.sent.map(JSON.parse)"), json::parse(R"([
    {"cmd":"snapshot","args":{}},
    {"cmd":"reveal","args":{"path":5,"extra":[1,"x"]}},
    {"cmd":"none","args":{}}])"));
  const json settled = eval("window.settled");
  EXPECT_EQ(settled["a"], json::parse(R"({"ok":{"jobs":[],"mcp_port":3939}})"));
  // Rejections carry the bare error text, not an Error object.
  EXPECT_EQ(settled["b"]["err"], "invalid args `path` for command `reveal`: bad");
  EXPECT_EQ(settled["b"]["type"], "string");
  EXPECT_EQ(settled["c"], json::parse(R"({"ok":null})"));
}

TEST_F(BridgeScript, ArgumentsThatAreNotJsonRejectWithoutSending) {
  run("var loop = {}; loop.self = loop; track('x', window.__QUORVEX_BRIDGE__.invoke('fm_local', loop));");
  EXPECT_EQ(eval("window.sent.length"), 0);
  EXPECT_EQ(eval("window.settled.x.type"), "string");
}

TEST_F(BridgeScript, EventsReachTheirCallbacksWithPayloadsIntact) {
  run("window.got = [];"
      "var first = window.__QUORVEX_BRIDGE__.transformCallback(function (e) { window.got.push(['first', e]); });"
      "var once = window.__QUORVEX_BRIDGE__.transformCallback(function (e) { window.got.push(['once', e]); }, true);");
  const auto first = eval("first").get<std::uint32_t>();
  const auto once = eval("once").get<std::uint32_t>();
  EXPECT_NE(first, once);

  // Texts that would end a script or a string literal if they were pasted in unescaped.
  const json payload = {{"label", "a \"quoted\" </script> 'x' \\ \u2028\u2029 \n ü 漢 \U0001F600"},
                        {"done", 1u << 31}};
  const std::vector<Listener> both{{3, first}, {4, once}};
  run(event_script("job://job", both, payload.dump()));
  run(event_script("job://job", both, payload.dump()));
  EXPECT_EQ(eval("window.got.length"), 0);  // a task later
  run("runTasks()");

  const json got = eval("window.got");
  ASSERT_EQ(got.size(), 3u);  // the once-callback ran only the first time
  EXPECT_EQ(got[0], json::array({"first", {{"event", "job://job"}, {"id", 3}, {"payload", payload}}}));
  EXPECT_EQ(got[1], json::array({"once", {{"event", "job://job"}, {"id", 4}, {"payload", payload}}}));
  EXPECT_EQ(got[2][0], "first");
}

// WebKit can run an event's script in the same turn as the reply that came before it, ahead of
// the reply's promise steps: the page still sees the answer first.
TEST_F(BridgeScript, AnEventAfterAnAnswerReachesThePageAfterIt) {
  run("window.seen = [];"
      "var answer;"
      "window.webkit.messageHandlers.quorvex.postMessage = function () {"
      "  return new Promise(function (resolve) { answer = resolve; });"
      "};"
      "var onEnd = window.__QUORVEX_BRIDGE__.transformCallback(function (e) { window.seen.push('end ' + e.payload.id); });"
      "(async function () {"
      "  window.seen.push('answer ' + await window.__QUORVEX_BRIDGE__.invoke('convert_split', {}));"
      "})();");
  const auto on_end = eval("onEnd").get<std::uint32_t>();
  run("answer('{\"ok\":4}');" + event_script("job://job", {{1, on_end}}, R"({"id":4})") + "\n" +
      event_script("job://job", {{1, on_end}}, R"({"id":5})"));
  run("runTasks()");
  EXPECT_EQ(eval("window.seen"), json::parse(R"(["answer 4","end 4","end 5"])"));
}

TEST_F(BridgeScript, AFailingCallbackDoesNotStopTheOthers) {
  run("window.got = [];"
      "var bad = window.__QUORVEX_BRIDGE__.transformCallback(function () { throw new Error('x'); });"
      "var good = window.__QUORVEX_BRIDGE__.transformCallback(function (e) { window.got.push(e.payload); });"
      "var console = { error: function () {} };");
  const auto bad = eval("bad").get<std::uint32_t>();
  const auto good = eval("good").get<std::uint32_t>();
  run(event_script("job://progress", {{1, bad}, {2, good}, {3, 999}}, R"({"done":1,"id":7,"total":2})"));
  run("runTasks()");
  EXPECT_EQ(eval("window.got"), json::parse(R"([{"done":1,"id":7,"total":2}])"));
}

TEST_F(BridgeScript, InjectingTwiceKeepsTheFirstBridge) {
  run("window.keep = window.__QUORVEX_BRIDGE__;");
  run(bridge_script());
  EXPECT_EQ(eval("window.keep === window.__QUORVEX_BRIDGE__"), true);
}

}  // namespace
}  // namespace quorvex::window
