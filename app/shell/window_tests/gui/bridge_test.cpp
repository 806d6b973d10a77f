// The bridge in the real GTK main loop: a test page invokes commands of a test backend.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <stdexcept>
#include <thread>

#include "json_text.hpp"
#include "main_loop.hpp"
#include "test_window.hpp"

namespace quorvex::window {
namespace {

using nlohmann::json;
using testing::run_main_loop_until;
using testing::TestWindow;

app::DispatchOutcome answer(std::string json_text) { return {true, std::move(json_text)}; }
app::DispatchOutcome error(std::string text) { return {true, std::unexpected(std::move(text))}; }

// Shared by the page scripts: settle a promise into {ok} or {err, type}.
constexpr std::string_view kPrelude = R"js(
const bridge = window.__QUORVEX_BRIDGE__;
window.settled = {};
async function settle(key, promise) {
  try { window.settled[key] = { ok: await promise }; }
  catch (e) { window.settled[key] = { err: e, type: typeof e }; }
}
)js";

std::string page(std::string_view body) { return std::string(kPrelude) + std::string(body); }

TEST(Bridge, CommandsAnswerWithResultsAndErrorTexts) {
  std::atomic<bool> started = false;
  std::atomic<bool> command_before_start = false;
  CommandBackend backend{
      [&] { started = true; },
      [&](std::string_view name, const json& args) -> app::DispatchOutcome {
        command_before_start = command_before_start || !started;
        if (name == "echo") return answer(args.dump());
        if (name == "fail") return error("device required: no console");
        if (name == "throws") throw std::runtime_error("json: type must be string");
        if (name == "not_json") return answer("{oops");
        return {};
      }};
  TestWindow window(page(R"js(
    await Promise.all([
      settle('echo', bridge.invoke('echo', { path: 'ü "q" \\ \u2028', n: 4293918720, list: [true, null] })),
      settle('noargs', bridge.invoke('echo')),
      settle('fail', bridge.invoke('fail', {})),
      settle('case', bridge.invoke('Echo')),
      settle('blank', bridge.invoke('echo ')),
      settle('throws', bridge.invoke('throws')),
      settle('not_json', bridge.invoke('not_json')),
    ]);
    window.done = true;
  )js"),
                    std::move(backend));

  ASSERT_TRUE(window.wait_for("window.done"));
  const json settled = *window.eval("window.settled");
  EXPECT_EQ(settled["echo"]["ok"], json::parse(R"({"path":"ü \"q\" \\ \u2028","n":4293918720,"list":[true,null]})"));
  EXPECT_EQ(settled["noargs"]["ok"], json::object());
  EXPECT_EQ(settled["fail"], json::parse(R"({"err":"device required: no console","type":"string"})"));
  EXPECT_EQ(settled["case"], json::parse(R"({"err":"Command Echo not found","type":"string"})"));
  EXPECT_EQ(settled["blank"], json::parse(R"({"err":"Command echo  not found","type":"string"})"));
  EXPECT_EQ(settled["throws"]["err"], "json: type must be string");
  EXPECT_EQ(settled["not_json"]["err"], "command not_json gave an answer that is not JSON");
  EXPECT_TRUE(started);
  EXPECT_FALSE(command_before_start);
}

TEST(Bridge, EventsFromOtherThreadsArriveInEmitOrder) {
  constexpr int kThreads = 3;
  constexpr int kPerThread = 300;
  std::shared_ptr<EventChannel> events;
  CommandBackend backend{{}, [&](std::string_view name, const json&) -> app::DispatchOutcome {
                           if (name != "emit_all") return {};
                           std::vector<std::thread> threads;
                           for (int t = 0; t < kThreads; ++t) {
                             threads.emplace_back([&, t] {
                               for (int i = 0; i < kPerThread; ++i) {
                                 (void)events->emit("job://progress", json{{"t", t}, {"i", i}}.dump());
                               }
                             });
                           }
                           for (auto& thread : threads) thread.join();
                           return answer("null");
                         }};
  TestWindow window(page(R"js(
    window.got = [];
    window.others = 0;
    const progress = bridge.transformCallback((e) => {
      if (e.event !== 'job://progress' || e.id !== window.progressId) window.others++;
      (window.got[e.payload.t] ??= []).push(e.payload.i);
    });
    const job = bridge.transformCallback(() => { window.others++; });
    window.progressId = await bridge.invoke('plugin:event|listen',
        { event: 'job://progress', handler: progress, target: { kind: 'Any' } });
    await bridge.invoke('plugin:event|listen', { event: 'job://job', handler: job, target: { kind: 'Any' } });
    window.listening = true;
    await bridge.invoke('emit_all');
  )js"),
                    std::move(backend));
  events = window.events();  // before the main loop runs, so before the page can call

  ASSERT_TRUE(window.wait_for(
      "window.got.length === 3 && window.got.every((g) => g.length === " + std::to_string(kPerThread) + ")"));
  const json got = *window.eval("window.got");
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(got[t][i], i) << "thread " << t;
  }
  EXPECT_EQ(*window.eval("window.others"), 0);

  // Refused events never reach the page.
  EXPECT_FALSE(window.events()->emit("job progress", "{}"));
  EXPECT_FALSE(window.events()->emit("job://progress", "{\"t\":0,"));
}

TEST(Bridge, UnlistenStopsDeliveryAndOnlyThatListener) {
  TestWindow window(page(R"js(
    window.a = []; window.b = [];
    const a = bridge.transformCallback((e) => window.a.push(e.payload));
    const b = bridge.transformCallback((e) => window.b.push(e.payload));
    const idA = await bridge.invoke('plugin:event|listen', { event: 'job://job', handler: a, target: { kind: 'Any' } });
    await bridge.invoke('plugin:event|listen', { event: 'job://job', handler: b, target: { kind: 'Any' } });
    window.unlisten = () => bridge.invoke('plugin:event|unlisten', { event: 'job://job', eventId: idA });
    await settle('bad', bridge.invoke('plugin:event|listen', { event: 'job job', handler: a }));
    window.ready = true;
  )js"),
                    CommandBackend{});
  ASSERT_TRUE(window.wait_for("window.ready"));
  EXPECT_EQ((*window.eval("window.settled.bad"))["type"], "string");
  ASSERT_TRUE(window.events()->emit("job://job", "1"));
  ASSERT_TRUE(window.wait_for("window.a.length === 1 && window.b.length === 1"));

  (void)window.eval("window.unlisten().then(() => { window.unlistened = true; })");
  ASSERT_TRUE(window.wait_for("window.unlistened"));
  ASSERT_TRUE(window.events()->emit("job://job", "2"));
  ASSERT_TRUE(window.wait_for("window.b.length === 2"));
  EXPECT_EQ(*window.eval("window.a"), json::array({1}));
  EXPECT_EQ(*window.eval("window.b"), json::array({1, 2}));
}

TEST(Bridge, AnAnswerGivenSecondsLaterArrives) {
  CommandBackend backend{{}, [](std::string_view name, const json&) -> app::DispatchOutcome {
                           if (name != "slow") return {};
                           std::this_thread::sleep_for(std::chrono::seconds(2));
                           return answer(R"({"late":true})");
                         }};
  TestWindow window(page("await settle('slow', bridge.invoke('slow'));"), std::move(backend));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(window.wait_for("'slow' in window.settled"));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(*window.eval("window.settled.slow"), json::parse(R"({"ok":{"late":true}})"));
}

// A command that blocks holds only the command thread: the main loop draws, events reach the page,
// listening is answered, and later commands wait their turn.
TEST(Bridge, ABlockingCommandDoesNotStopTheMainLoop) {
  std::mutex mutex;
  std::condition_variable cv;
  bool blocked = false;
  bool release = false;
  std::shared_ptr<MainThreadQueue> wake;
  CommandBackend backend{{}, [&](std::string_view name, const json&) -> app::DispatchOutcome {
                           if (name == "block") {
                             std::unique_lock lock(mutex);
                             blocked = true;
                             wake->post([] {});  // let the test's main loop see it
                             cv.wait(lock, [&] { return release; });
                             return answer("\"block\"");
                           }
                           if (name == "after") return answer("\"after\"");
                           return {};
                         }};
  TestWindow window(page(R"js(
    window.order = [];
    bridge.invoke('block').then((v) => window.order.push(v));
    bridge.invoke('after').then((v) => window.order.push(v));
    window.events = [];
    const cb = bridge.transformCallback((e) => window.events.push(e.payload));
    bridge.invoke('plugin:event|listen', { event: 'job://job', handler: cb, target: { kind: 'Any' } })
      .then(() => { window.listening = true; });
  )js"),
                    std::move(backend));
  wake = window.queue();  // before the main loop runs, so before the page can call
  ASSERT_TRUE(run_main_loop_until([&] {
    std::lock_guard lock(mutex);
    return blocked;
  }));

  int ticks = 0;
  const guint timer = g_timeout_add(
      5,
      [](gpointer n) -> gboolean {
        ++*static_cast<int*>(n);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  EXPECT_TRUE(run_main_loop_until([&] { return ticks >= 10; }));
  g_source_remove(timer);
  ASSERT_TRUE(window.wait_for("window.listening"));
  ASSERT_TRUE(window.events()->emit("job://job", R"({"id":1})"));
  ASSERT_TRUE(window.wait_for("window.events.length === 1"));
  EXPECT_EQ(*window.eval("window.order"), json::array());

  {
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  ASSERT_TRUE(window.wait_for("window.order.length === 2"));
  EXPECT_EQ(*window.eval("window.order"), json::parse(R"(["block","after"])"));
}

// Slow commands wait for the commands before them; those after them need not wait. A command of its
// own thread runs beside everything; console commands run one at a time, in their order.
TEST(Bridge, SlowCommandsHoldUpNoQuickCommand) {
  std::mutex mutex;
  std::condition_variable cv;
  std::set<std::string> released;
  auto wait_release = [&](const std::string& name) {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return released.contains(name); });
  };
  auto release = [&](const std::string& name) {
    {
      std::lock_guard lock(mutex);
      released.insert(name);
    }
    cv.notify_all();
  };
  CommandBackend backend{{},
                         [&](std::string_view name, const json&) -> app::DispatchOutcome {
                           if (name == "scan" || name == "probe") wait_release(std::string(name));
                           if (name == "first") std::this_thread::sleep_for(std::chrono::milliseconds(300));
                           if (name == "nope") return {};
                           return answer(json(std::string(name)).dump());
                         },
                         [](std::string_view name) {
                           if (name == "scan") return app::CommandThreading::own_thread;
                           if (name == "probe" || name == "list") return app::CommandThreading::console_queue;
                           return app::CommandThreading::in_turn;
                         }};
  TestWindow window(page(R"js(
    window.order = [];
    for (const name of ['first', 'probe', 'scan', 'list', 'after']) bridge.invoke(name).then((v) => window.order.push(v));
  )js"),
                    std::move(backend));
  ASSERT_TRUE(window.wait_for("window.order.length === 2"));
  EXPECT_EQ(*window.eval("window.order"), json::parse(R"(["first","after"])"));
  release("scan");
  ASSERT_TRUE(window.wait_for("window.order.length === 3"));
  EXPECT_EQ(*window.eval("window.order"), json::parse(R"(["first","after","scan"])"));
  release("probe");
  ASSERT_TRUE(window.wait_for("window.order.length === 5"));
  EXPECT_EQ(*window.eval("window.order"), json::parse(R"(["first","after","scan","probe","list"])"));
}

TEST(Bridge, PagesOfOtherOriginsCannotCall) {
  std::atomic<int> calls = 0;
  CommandBackend backend{{}, [&](std::string_view, const json&) -> app::DispatchOutcome {
                           ++calls;
                           return answer("null");
                         }};
  TestWindow window(page("window.ready = true;"), std::move(backend));
  ASSERT_TRUE(window.wait_for("window.ready"));
  bool loaded = false;
  const gulong id = g_signal_connect(window.view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, int e, gpointer d) {
                                       if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(d) = true;
                                     }),
                                     &loaded);
  webkit_web_view_load_html(window.view(), "<p>elsewhere</p>", "about:blank");
  ASSERT_TRUE(run_main_loop_until([&] { return loaded; }));
  g_signal_handler_disconnect(window.view(), id);

  (void)window.eval(
      "window.__QUORVEX_BRIDGE__.invoke('snapshot').then(() => { window.r = 'ok'; }, (e) => { window.r = e; })");
  ASSERT_TRUE(window.wait_for("window.r !== undefined"));
  EXPECT_EQ(*window.eval("window.r"), "this page may not call the back end");
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace quorvex::window
