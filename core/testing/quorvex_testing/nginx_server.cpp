#include "quorvex_testing/nginx_server.hpp"

#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "quorvex_testing/child_process.hpp"
#include "quorvex_testing/closed_port.hpp"

namespace quorvex::testing {
namespace {

std::string nginx_program() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx"})
    if (::access(candidate, X_OK) == 0) return candidate;
  return "nginx";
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
  pid_ = spawn_quiet({nginx_program(), "-p", prefix_.path().string() + "/", "-c", (prefix_ / "nginx.conf").string(), "-e",
                      "stderr"});
  if (pid_ <= 0) {
    pid_ = -1;
    return false;
  }
  if (!wait_for_listener(pid_, port, std::chrono::seconds(10))) {
    pid_ = -1;
    return false;
  }
  port_ = port;
  return true;
}

void NginxServer::stop() {
  stop_child(pid_);
  pid_ = -1;
}

}  // namespace quorvex::testing
