#include "quorvex_testing/scripted_ftp_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quorvex::testing {
namespace {

constexpr int peer_wait_ms = 10000;

// Listens on bind:port (port 0: a free one); port receives the port bound.
int listen_on(const std::string& bind, std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, bind.c_str(), &addr.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on " + bind);
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

bool wait_readable(int fd, int ms) {
  pollfd pfd{fd, POLLIN, 0};
  for (;;) {
    int n = ::poll(&pfd, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

}  // namespace

ScriptedPeer::~ScriptedPeer() {
  if (data_listener_ >= 0) ::close(data_listener_);
  ::close(fd_);
}

void ScriptedPeer::send(std::string_view line) {
  std::string out(line);
  out += "\r\n";
  (void)::send(fd_, out.data(), out.size(), MSG_NOSIGNAL);
}

std::optional<std::string> ScriptedPeer::read_command() {
  for (;;) {
    auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      server_.record(line);
      return line;
    }
    if (!wait_readable(fd_, peer_wait_ms)) return std::nullopt;
    char chunk[1024];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

void ScriptedPeer::drain() {
  while (read_command()) {
  }
}

void ScriptedPeer::reply_passive(const std::string& host) {
  std::uint16_t port = 0;
  data_listener_ = listen_on("127.0.0.1", port);
  send("227 Entering Passive Mode (" + host + "," + std::to_string(port / 256) + "," + std::to_string(port % 256) + ")");
}

std::string ScriptedPeer::receive_data() {
  std::string data;
  if (data_listener_ < 0 || !wait_readable(data_listener_, peer_wait_ms)) return data;
  int fd = ::accept4(data_listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return data;
  char chunk[65536];
  while (wait_readable(fd, peer_wait_ms)) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

ScriptedFtpServer::ScriptedFtpServer(Script script, const std::string& bind, std::uint16_t port)
    : script_(std::move(script)), port_(port) {
  listener_ = listen_on(bind, port_);
  thread_ = std::thread([this] { serve(); });
}

ScriptedFtpServer::~ScriptedFtpServer() {
  stop_.store(true);
  thread_.join();
  ::close(listener_);
}

void ScriptedFtpServer::serve() {
  while (!stop_.load()) {
    // Short polls so that the destructor's stop flag is seen quickly.
    if (!wait_readable(listener_, 20)) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++connections_;
    ScriptedPeer peer(fd, *this);
    script_(peer);
  }
}

std::vector<std::string> ScriptedFtpServer::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void ScriptedFtpServer::record(std::string line) {
  std::lock_guard lock(mutex_);
  commands_.push_back(std::move(line));
}

}  // namespace quorvex::testing
