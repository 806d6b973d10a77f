// quorvex-switch: one window showing the embedded page, wired to the application's commands.

#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "backend.hpp"
#include "command_thread.hpp"
#include "embedded_pages.hpp"
#include "environment_defaults.hpp"
#include "event_channel.hpp"
#include "main_thread_queue.hpp"
#include "web_window.hpp"
#include "window_shell_handle.hpp"

namespace {

constexpr int kStartFailed = 101;

[[noreturn]] void stop(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::exit(kStartFailed);
}

[[noreturn]] void stop_running(std::string_view cause) {
  stop(fmt::format("error while running Quorvex Switch: {}", cause));
}

void set_icon_from_page_set(quorvex::window::WebWindow& window) {
  for (const auto& file : quorvex::window::embedded_files()) {
    if (file.path.starts_with("/assets/logo-") && file.path.ends_with(".png")) {
      if (auto png = quorvex::window::decompress(file)) window.set_icon_png(*png);
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvex::window;

  // A write to a socket the peer closed fails in the writing thread instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Accelerated compositing costs more than it gives here: measured on Xvfb with the frame drawn,
  // 419 MB and 2.5 cores idle with it against 238 MB and 1 core without. The user may still set it.
  set_default_env("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  if (std::string_view(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) != "0") {
    // Without compositing nothing in this process draws with GL; skipping its set-up saves 3 MB.
    set_default_env("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // GDK's GL probe at start-up loads the GL driver (with LLVM under Mesa) for nothing: 4 MB more.
    set_default_env("GDK_GL", "disable");
  }

  g_set_prgname("quorvex-switch");
  g_set_application_name("Quorvex Switch");
  if (!gtk_init_check(&argc, &argv)) stop_running("cannot open the display");

  auto commands = CommandThread::start();
  if (!commands) stop("unable to create thread with 8MiB stack");

  auto queue = MainThreadQueue::create();
  auto events = std::make_shared<EventChannel>(queue);
  WindowOptions options;
  options.trace_commands = g_getenv("QUORVEX_TRACE_COMMANDS") != nullptr;
  auto window = WebWindow::open(options, embedded_page_source(),
                                make_backend(std::make_shared<WindowShellHandle>(events)), std::move(*commands),
                                queue, events);
  if (!window) stop_running(window.error().text());
  (*window)->on_closed([] { gtk_main_quit(); });
  queue->post([w = std::weak_ptr<WebWindow>(*window)] {
    if (auto live = w.lock()) set_icon_from_page_set(*live);
  });

  gtk_main();

  // Closing the window ends the process at once: a running command or job does not hold it up.
  std::fflush(nullptr);
  std::_Exit(0);
}
