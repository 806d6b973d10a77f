#include "quorvex_testing/nginx_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "quorvex_testing/closed_port.hpp"

extern char** environ;

namespace quorvex::testing {
namespace {

std::string nginx_program() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return "nginx";
}

bool accepts_connections(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

NginxServer::NginxServer(std::filesystem::path root, NginxOptions options) : root_(std::move(root)) {
  // The free port can be taken between its choice and nginx's bind: try a few.
  for (int attempt = 0; attempt < 5; ++attempt)
    if (start(closed_port(), options)) return;
  throw std::runtime_error("nginx did not start; is Debian's nginx installed?");
}

NginxServer::~NginxServer() { stop(); }

std::string NginxServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

bool NginxServer::start(std::uint16_t port, const NginxOptions& options) {
  std::filesystem::create_directories(prefix_ / "tmp");
  std::string limit = options.limit_rate ? "    limit_rate " + std::to_string(options.limit_rate) + ";\n" : "";
  // Single process in the foreground: it keeps the test's user, so it can read the test's files.
  write_file(prefix_ / "nginx.conf", "daemon off;\n"
                                     "master_process off;\n"
                                     "worker_processes 1;\n"
                                     "error_log stderr warn;\n"
                                     "pid nginx.pid;\n"
                                     "events { worker_connections 512; }\n"
                                     "http {\n"
                                     "  access_log off;\n"
                                     "  sendfile on;\n"
                                     "  default_type application/octet-stream;\n"
                                     "  client_body_temp_path tmp; proxy_temp_path tmp; fastcgi_temp_path tmp;\n"
                                     "  uwsgi_temp_path tmp; scgi_temp_path tmp;\n"
                                     "  server {\n"
                                     "    listen 127.0.0.1:" +
                                         std::to_string(port) + ";\n    root " + root_.string() + ";\n" + limit +
                                     "  }\n"
                                     "}\n");
  std::string program = nginx_program();
  std::string prefix = prefix_.path().string() + "/";
  std::string conf = (prefix_ / "nginx.conf").string();
  std::vector<std::string> args = {program, "-p", prefix, "-c", conf, "-e", "stderr"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (accepts_connections(port)) {
      port_ = port;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop();
  return false;
}

void NginxServer::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace quorvex::testing
