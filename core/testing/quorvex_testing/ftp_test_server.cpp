#include "quorvex_testing/ftp_test_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace quorvex::testing {
namespace {

// Debian's packaged pyftpdlib belongs to Debian's interpreter, not to whatever python3 comes first on PATH.
constexpr const char* debian_python = "/usr/bin/python3";

std::filesystem::path launcher_script() {
  if (const char* source = std::getenv("QUORVEX_SOURCE_DIR"); source && *source)
    return std::filesystem::path(source) / "core/testing/quorvex_testing/ftp_test_server.py";
  return std::filesystem::path(__FILE__).parent_path() / "ftp_test_server.py";
}

std::string read_first_line(int fd, std::chrono::milliseconds wait) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) throw std::runtime_error("FTP test server did not report its port");
    pollfd pfd{fd, POLLIN, 0};
    int n = ::poll(&pfd, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) continue;
    char c;
    ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("FTP test server exited before reporting its port");
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

FtpTestServer::FtpTestServer(std::filesystem::path root, FtpTestServerOptions options)
    : root_(std::move(root)), address_(options.bind) {
  std::string log_template = (std::filesystem::temp_directory_path() / "quorvex-ftp-commands-XXXXXX").string();
  int log_fd = ::mkstemp(log_template.data());
  if (log_fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(log_fd);
  log_ = log_template;
  std::vector<std::string> args = {debian_python, launcher_script().string(), "--bind", options.bind, "--port", std::to_string(options.port),
                                   "--root",      root_.string(),             "--log",  log_.string()};
  if (options.anonymous) args.push_back("--anonymous");
  for (const auto& account : options.accounts) {
    args.insert(args.end(), {"--user", account.user, "--password", account.password});
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  int rc = posix_spawn(&pid_, debian_python, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  stdin_fd_ = in_pipe[1];
  if (rc != 0) {
    pid_ = -1;
    ::close(out_pipe[0]);
    ::close(stdin_fd_);
    throw std::runtime_error("cannot start /usr/bin/python3 for the FTP test server");
  }
  try {
    const std::string line = read_first_line(out_pipe[0], std::chrono::seconds(20));
    port_ = static_cast<std::uint16_t>(std::stoi(line));
  } catch (...) {
    ::close(out_pipe[0]);
    stop();
    throw;
  }
  ::close(out_pipe[0]);
}

FtpTestServer::~FtpTestServer() { stop(); }

void FtpTestServer::pause() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void FtpTestServer::resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void FtpTestServer::stop() {
  if (stdin_fd_ >= 0) ::close(stdin_fd_);
  stdin_fd_ = -1;
  if (pid_ > 0) {
    // A frozen server would hold its SIGTERM until thawed.
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  std::error_code ec;
  std::filesystem::remove(log_, ec);
}

std::vector<std::string> FtpTestServer::commands() const {
  std::vector<std::string> lines;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FtpTestServer::arguments_of(const std::string& verb) const {
  std::vector<std::string> out;
  for (const auto& line : commands()) {
    if (line.rfind(verb + " ", 0) == 0) out.push_back(line.substr(verb.size() + 1));
  }
  return out;
}

}  // namespace quorvex::testing
