#include "quorvex_testing/fake_lan_console.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>

#include "quorvex/net/socket_io.hpp"

namespace quorvex::testing {
namespace {

sockaddr_in loopback(const char* address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &a.sin_addr);
  return a;
}

bool read_exact(int fd, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FakeLanConsole::FakeLanConsole() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in a = loopback("127.0.0.1", 0);
  socklen_t length = sizeof a;
  if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener_.get(), 16) != 0 || ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &length) != 0)
    throw std::runtime_error("fake LAN console cannot listen");
  port_ = ntohs(a.sin_port);
}

std::optional<std::vector<std::string>> FakeLanConsole::accept_url_list(std::chrono::milliseconds timeout) {
  pollfd p{listener_.get(), POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
  link_.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!link_ || !set_receive_timeout(link_.get(), timeout)) return std::nullopt;
  unsigned char prefix[4];
  if (!read_exact(link_.get(), reinterpret_cast<char*>(prefix), 4)) return std::nullopt;
  std::size_t length = std::size_t{prefix[0]} << 24 | std::size_t{prefix[1]} << 16 | std::size_t{prefix[2]} << 8 | prefix[3];
  std::string list(length, '\0');
  if (!read_exact(link_.get(), list.data(), length)) return std::nullopt;
  std::vector<std::string> urls;
  std::size_t start = 0;
  for (std::size_t lf; (lf = list.find('\n', start)) != std::string::npos; start = lf + 1)
    urls.push_back(list.substr(start, lf - start));
  urls.push_back(list.substr(start));
  return urls;
}

bool FakeLanConsole::send_on_link(std::string_view bytes) { return link_ && send_all(link_.get(), bytes); }

std::optional<std::string> raw_http_exchange(std::uint16_t port, std::string_view request, const char* from_address,
                                             std::chrono::milliseconds read_timeout) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in from = loopback(from_address, 0);
  sockaddr_in to = loopback("127.0.0.1", port);
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    return std::nullopt;
  if (!set_receive_timeout(fd.get(), read_timeout)) return std::nullopt;
  if (!request.empty() && !send_all(fd.get(), request)) return std::nullopt;
  std::string reply;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
    if (n <= 0) return reply;  // closed, or reset after the answer
    reply.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace quorvex::testing
