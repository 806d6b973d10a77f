// quorvex-page-bridge: the application's commands and job events over standard input and output,
// one JSON object a line, for page tests that drive the real back end from a browser.
//   in:  {"id": 1, "cmd": "fm_local", "args": {"dir": "/tmp/x"}}
//   out: {"id": 1, "ok": true, "value": [...]}  or  {"id": 1, "ok": false, "error": "text"}
//   out: {"event": "job://job", "payload": {...}}   (from any thread, whole lines)
// It ends when its input ends.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "quorvex/app/shell_api.hpp"

namespace {

class LineOutput {
 public:
  void write(const nlohmann::json& line) {
    std::string text = line.dump();
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class PipeShell : public quorvex::app::ShellHandle {
 public:
  explicit PipeShell(LineOutput& out) : out_(out) {}
  void emit_event(std::string_view name, std::string payload_json) override {
    out_.write({{"event", name}, {"payload", nlohmann::json::parse(payload_json)}});
  }

 private:
  LineOutput& out_;
};

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  LineOutput out;
  auto state = quorvex::app::setup_app(std::make_shared<PipeShell>(out));
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
    if (request.is_discarded() || !request.is_object()) {
      std::fprintf(stderr, "page bridge: not a JSON object: %s\n", line.c_str());
      continue;
    }
    nlohmann::json id = request.value("id", nlohmann::json());
    std::string cmd = request.value("cmd", std::string());
    nlohmann::json args = request.contains("args") ? request["args"] : nlohmann::json::object();
    auto outcome = quorvex::app::dispatch_command(*state, cmd, args);
    if (!outcome.known) {
      out.write({{"id", id}, {"ok", false}, {"error", "Command " + cmd + " not found"}});
    } else if (outcome.result) {
      out.write({{"id", id}, {"ok", true}, {"value", nlohmann::json::parse(*outcome.result)}});
    } else {
      out.write({{"id", id}, {"ok", false}, {"error", outcome.result.error()}});
    }
  }
  return 0;
}
