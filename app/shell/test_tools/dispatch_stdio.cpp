// quorvex_dispatch_stdio: the application's real command dispatcher behind standard input and
// output, so that a page test in a browser can talk to the real back end.
//   in:  one JSON object a line, {"id": n, "cmd": name, "args": {...}}
//   out: {"id": n, "ok": answer} or {"id": n, "error": text}, and {"event": name, "payload": p}
// Commands run one after the other, as the window runs them; events come from any thread, and a
// job's events always after the answer of the command that started it.

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "quorvex/app/mcp_server_starter.hpp"
#include "quorvex/app/shell_api.hpp"

namespace {

std::mutex out_lock;

void write_line(const nlohmann::json& message) {
  const std::string line = message.dump() + "\n";
  std::lock_guard hold(out_lock);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

class StdoutShell : public quorvex::app::ShellHandle {
 public:
  void emit_event(std::string_view name, std::string payload_json) override {
    write_line({{"event", name}, {"payload", nlohmann::json::parse(payload_json, nullptr, false)}});
  }
};

}  // namespace

int main() {
  // The assistant server is recorded as started but not run: tests never take its fixed port.
  quorvex::app::replace_mcp_server_starter(
      [](quorvex::Config, std::uint16_t, std::shared_ptr<quorvex::McpServerRun>) { return quorvex::Status{}; });
  auto state = quorvex::app::setup_app(std::make_shared<StdoutShell>());
  std::string line;
  while (std::getline(std::cin, line)) {
    const auto request = nlohmann::json::parse(line, nullptr, false);
    if (!request.is_object()) continue;
    const auto id = request.value("id", nlohmann::json());
    const std::string cmd = request.value("cmd", "");
    const auto args = request.value("args", nlohmann::json::object());
    auto outcome = quorvex::app::dispatch_command(*state, cmd, args);
    if (!outcome.known) {
      write_line({{"id", id}, {"error", "Command " + cmd + " not found"}});
    } else if (outcome.result) {
      write_line({{"id", id}, {"ok", nlohmann::json::parse(*outcome.result, nullptr, false)}});
    } else {
      write_line({{"id", id}, {"error", outcome.result.error()}});
    }
    // Only now, with the answer written, may the command's jobs run and report.
    outcome.jobs.release();
  }
  std::fflush(nullptr);
  std::_Exit(0);  // job threads may still run; they end with the process
}
