// The web process's CPU while a split job sends its progress to the real page: the program's window
// and page as `quorvex-switch` opens them; a few seconds after the page's first snapshot the page's own
// command "convert_split" is dispatched for FILE (split at the settings' default size), as the Convert
// page's button does. Run through bench/progress_page.sh (Xvfb, a file, two modes).
//
//   bench_progress_page FILE paced|unpaced
//
// unpaced turns every report of the job into an event, as the program did before its events were
// paced. Prints one line: mode, events, seconds, CPU seconds of the web processes and of this process.
#include <dirent.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "command_thread.hpp"
#include "embedded_pages.hpp"
#include "environment_defaults.hpp"
#include "event_channel.hpp"
#include "main_thread_queue.hpp"
#include "quorvex/app/app_state.hpp"
#include "quorvex/app/job_events.hpp"
#include "quorvex/app/command_table.hpp"
#include "quorvex/app/shell_api.hpp"
#include "web_window.hpp"
#include "window_shell_handle.hpp"

namespace {

using namespace quorvex;
using Clock = std::chrono::steady_clock;

// Counts the events of one name on their way to the window.
class CountingShell final : public app::ShellHandle {
 public:
  explicit CountingShell(std::shared_ptr<app::ShellHandle> inner) : inner_(std::move(inner)) {}
  void emit_event(std::string_view name, std::string payload) override {
    if (name == app::job_progress_event) progress.fetch_add(1);
    inner_->emit_event(name, std::move(payload));
  }
  std::atomic<std::uint64_t> progress{0};

 private:
  std::shared_ptr<app::ShellHandle> inner_;
};

// User and system CPU seconds of a process.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::strtod(field.c_str(), nullptr);
    if (i == 15) break;
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// CPU seconds of the WebKit web processes below this process.
double web_cpu_seconds() {
  double total = 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = text.substr(open + 1, close - open - 1);
    const pid_t parent = static_cast<pid_t>(std::atoi(text.c_str() + close + 4));
    if (parent == ::getpid() && name.starts_with("WebKitWebProces")) total += cpu_seconds(pid);
  }
  ::closedir(proc);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvex::window;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE paced|unpaced\n", argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  const bool paced = std::string_view(argv[2]) == "paced";

  std::signal(SIGPIPE, SIG_IGN);
  set_default_env("WEBKIT_DISABLE_COMPOSITING_MODE", "1");
  set_default_env("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  set_default_env("GDK_GL", "disable");
  if (!gtk_init_check(&argc, &argv)) return 1;

  auto commands = CommandThread::start();
  if (!commands) return 1;
  auto queue = MainThreadQueue::create();
  auto events = std::make_shared<EventChannel>(queue);
  auto shell = std::make_shared<CountingShell>(std::make_shared<WindowShellHandle>(events));

  std::shared_ptr<app::AppState> state;
  std::atomic<bool> started{false};
  std::thread job_watch;
  CommandBackend backend{
      [&] {
        state = app::setup_app(shell);
        if (!paced) {
          set_progress_hook([shell](std::uint64_t id, std::uint64_t done, std::uint64_t total) {
            app::emit_job_progress(*shell, id, done, total);
          });
        }
      },
      [&](std::string_view name, const nlohmann::json& args) {
        auto answer = app::dispatch_command(*state, name, args);
        if (name == "snapshot" && !started.exchange(true)) {
          // The job starts once the page stands: its frame drawn and its listeners in place.
          job_watch = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const double web_before = web_cpu_seconds(), self_before = cpu_seconds(::getpid());
            const auto start = Clock::now();
            auto submitted = app::dispatch_command(*state, "convert_split", {{"path", file}});
            if (!submitted.result) {
              std::fprintf(stderr, "convert_split: %s\n", submitted.result.error().c_str());
              std::_Exit(1);
            }
            const std::uint64_t id = std::strtoull(submitted.result->c_str(), nullptr, 10);  // the answer is the id
            // The job starts once its answer is on its way, as the window does it.
            submitted.jobs.release();
            for (;;) {
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              const auto jobs = state->jobs.list_jobs();
              bool running = false;
              for (const auto& job : jobs) running |= job.id == id && job.state == JobState::Running;
              if (!running) break;
            }
            // The page's work for the last events, then the measurement.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const double web = web_cpu_seconds() - web_before, self = cpu_seconds(::getpid()) - self_before;
            std::printf("%s %llu events, %.2f s, web process %.2f s CPU (%.1f %% of a core), program %.2f s CPU\n",
                        paced ? "paced  " : "unpaced", static_cast<unsigned long long>(shell->progress.load()),
                        seconds, web, web / seconds * 100, self);
            std::fflush(stdout);
            std::_Exit(0);
          });
        }
        return answer;
      },
      [](std::string_view name) { return app::command_threading(name); },
  };
  WindowOptions options;
  auto window = WebWindow::open(options, embedded_page_source(), std::move(backend), std::move(*commands), queue, events);
  if (!window) {
    std::fprintf(stderr, "%s\n", window.error().text().c_str());
    return 1;
  }
  gtk_main();
  std::_Exit(1);
}
