// The application behind the real window on Xvfb: a page starts a job through the bridge and
// receives its progress and its end as events.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>

#include "backend.hpp"
#include "quorvex_testing/temp_dir.hpp"
#include "test_window.hpp"

namespace quorvex::window {
namespace {

using nlohmann::json;
using quorvex::testing::ScopedEnv;
using quorvex::testing::TempDir;

// The application's handle on a window that is opened after the application's backend is made.
class LateShellHandle final : public app::ShellHandle {
 public:
  void bind(std::shared_ptr<EventChannel> events) {
    std::lock_guard lock(mutex_);
    events_ = std::move(events);
  }
  void emit_event(std::string_view name, std::string payload_json) override {
    std::shared_ptr<EventChannel> events;
    {
      std::lock_guard lock(mutex_);
      events = events_;
    }
    if (events) (void)events->emit(name, std::move(payload_json));
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<EventChannel> events_;
};

TEST(JobFromPage, ASplitStartedByThePageEndsInThePage) {
  TempDir tmp;
  ScopedEnv home("HOME", (tmp / "home").string());
  ScopedEnv data("XDG_DATA_HOME", (tmp / "data").string());
  // The settings' default would start the assistant server on its fixed port, which no test may take.
  quorvex::testing::write_file(tmp / "data" / "quorvex-switch" / "config.json", R"({"mcp_enabled": false})");
  const std::string bytes = quorvex::testing::pattern_bytes(2500, 3);
  quorvex::testing::write_file(tmp / "game.nsp", bytes);

  auto shell = std::make_shared<LateShellHandle>();
  testing::TestWindow window(R"js(
    const bridge = window.__QUORVEX_BRIDGE__;
    window.ends = [];
    window.progress = [];
    const onEnd = bridge.transformCallback((e) => window.ends.push(e.payload));
    const onProgress = bridge.transformCallback((e) => window.progress.push(e.payload));
    await bridge.invoke('plugin:event|listen', { event: 'job://job', handler: onEnd, target: { kind: 'Any' } });
    await bridge.invoke('plugin:event|listen', { event: 'job://progress', handler: onProgress, target: { kind: 'Any' } });
    await bridge.invoke('config_set', { patch: { split_bytes: 1000 } });
    window.id = await bridge.invoke('convert_split', { path: )js" + json((tmp / "game.nsp").string()).dump() + R"js( });
  )js",
                             make_backend(shell));
  shell->bind(window.events());

  ASSERT_TRUE(window.wait_for("window.ends.length === 1"));
  const json end = (*window.eval("window.ends"))[0];
  EXPECT_EQ(end["id"], *window.eval("window.id"));
  EXPECT_EQ(end["kind"], "split");
  EXPECT_EQ(end["label"], "game.nsp");
  EXPECT_EQ(end["state"], "done") << end["message"];
  EXPECT_EQ((*window.eval("window.progress.at(-1)")), json::parse(R"({"done":2500,"id":)" + end["id"].dump() + R"(,"total":2500})"));
  EXPECT_EQ(quorvex::testing::read_file(tmp / "game.nsp.02"), bytes.substr(2000));
  EXPECT_FALSE(std::filesystem::exists(tmp / "game.nsp.03"));
}

// Jobs that end at once: the page sees each command's answer (the job's id) before the job's end.
TEST(JobFromPage, TheAnswerReachesThePageBeforeTheJobsEnd) {
  TempDir tmp;
  ScopedEnv home("HOME", (tmp / "home").string());
  ScopedEnv data("XDG_DATA_HOME", (tmp / "data").string());
  // A file each: a second split of one file would be refused for the parts the first one made.
  for (int i = 0; i < 8; ++i) quorvex::testing::write_file(tmp / ("small" + std::to_string(i) + ".nsp"), "abc");

  auto shell = std::make_shared<LateShellHandle>();
  testing::TestWindow window(R"js(
    const bridge = window.__QUORVEX_BRIDGE__;
    window.seen = [];
    const onEnd = bridge.transformCallback((e) => window.seen.push('end ' + e.payload.id));
    await bridge.invoke('plugin:event|listen', { event: 'job://job', handler: onEnd, target: { kind: 'Any' } });
    await bridge.invoke('config_set', { patch: { split_bytes: 2 } });
    for (let i = 0; i < 8; ++i) {
      window.seen.push('answer ' + await bridge.invoke('convert_split', { path: )js" +
                                 json(tmp.path().string()).dump() + R"js( + '/small' + i + '.nsp' }));
    }
  )js",
                             make_backend(shell));
  shell->bind(window.events());

  ASSERT_TRUE(window.wait_for("window.seen.filter((s) => s.startsWith('end')).length === 8"));
  const json seen = *window.eval("window.seen");
  for (int id = 1; id <= 8; ++id) {
    const auto at = [&](const std::string& what) {
      return std::find(seen.begin(), seen.end(), what + " " + std::to_string(id)) - seen.begin();
    };
    EXPECT_LT(at("answer"), at("end")) << seen.dump();
  }
}

}  // namespace
}  // namespace quorvex::window
