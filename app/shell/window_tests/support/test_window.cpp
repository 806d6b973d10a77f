#include "test_window.hpp"

#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include "main_loop.hpp"

namespace quorvex::window::testing {

namespace {

constexpr std::string_view kIndex = R"(<!doctype html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <title>test page</title>
    <script type="module" crossorigin src="/assets/test.js"></script>
  </head>
  <body></body>
</html>
)";

}  // namespace

TestWindow::TestWindow(std::string script, CommandBackend backend)
    : queue_(MainThreadQueue::create()), events_(std::make_shared<EventChannel>(queue_)) {
  PageSource pages = [script = std::move(script)](std::string_view path) -> std::optional<PageFile> {
    if (path == "/index.html") return PageFile{"text/html", std::string(kIndex)};
    if (path == "/assets/test.js") return PageFile{"text/javascript", script};
    return std::nullopt;
  };
  auto commands = CommandThread::start();
  if (!commands) throw std::runtime_error("no command thread");
  WindowOptions options;
  options.trace_commands = g_getenv("QUORVEX_TRACE_COMMANDS") != nullptr;
  auto opened = WebWindow::open(options, std::move(pages), std::move(backend), std::move(*commands), queue_, events_);
  if (!opened) throw std::runtime_error(opened.error().text());
  window_ = std::move(*opened);
}

std::optional<nlohmann::json> TestWindow::eval(const std::string& expression) {
  struct Outcome {
    bool done = false;
    std::optional<nlohmann::json> value;
  };
  auto outcome = std::make_shared<Outcome>();
  const std::string code = "JSON.stringify(" + expression + ") ?? 'null'";
  webkit_web_view_evaluate_javascript(
      view(), code.c_str(), static_cast<gssize>(code.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* keep = static_cast<std::shared_ptr<Outcome>*>(data);
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error)) {
          gchar* text = jsc_value_to_string(value);
          (*keep)->value = nlohmann::json::parse(text, nullptr, false);
          g_free(text);
          g_object_unref(value);
        } else {
          g_error_free(error);
        }
        (*keep)->done = true;
        delete keep;
      },
      new std::shared_ptr<Outcome>(outcome));
  run_main_loop_until([&] { return outcome->done; });
  return outcome->value;
}

bool TestWindow::wait_for(const std::string& expression, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (eval("(" + expression + ") === true") == nlohmann::json(true)) return true;
  }
  return false;
}

}  // namespace quorvex::window::testing
