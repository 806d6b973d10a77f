#include "quorvex/pad/pad_sender.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

constexpr int send_timeout_secs = 2;

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_;
};

struct AddrInfoFree {
  void operator()(addrinfo* ai) const { ::freeaddrinfo(ai); }
};

std::string os_error_text(int err) { return CoreError::io_errno(err).detail(); }

// The first address of "host:port": a literal address as it stands, else the host name looked up.
Result<sockaddr_storage> resolve_target(const std::string& target, socklen_t& length) {
  const auto colon = target.rfind(':');
  if (colon == std::string::npos) return fail(CoreError::message("invalid socket address"));
  std::string host = target.substr(0, colon);
  const std::string port = target.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* raw = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &raw);
  std::unique_ptr<addrinfo, AddrInfoFree> found(raw);
  if (rc == EAI_SYSTEM) return fail(CoreError::message(os_error_text(errno)));
  if (rc != 0) return fail(CoreError::message(fmt::format("failed to lookup address information: {}", ::gai_strerror(rc))));
  if (!found) return fail(CoreError::message("no addresses to send data to"));
  sockaddr_storage addr{};
  std::memcpy(&addr, found->ai_addr, found->ai_addrlen);
  length = found->ai_addrlen;
  return addr;
}

}  // namespace

Status send_pad_packet(std::string_view address, std::uint16_t port, const PadState& state) {
  const auto host = text::trim_unicode_whitespace(address);
  if (host.empty()) return fail(CoreError::device_required("sys-con address is not set in Settings"));
  const std::string target = fmt::format("{}:{}", host, port);
  const PadDatagram datagram = encode_pad_datagram(state);

  Socket sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (sock.get() < 0) return fail(CoreError::last_os_error());
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return fail(CoreError::last_os_error());
  const timeval timeout{send_timeout_secs, 0};
  if (::setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0)
    return fail(CoreError::last_os_error());

  for (int i = 0; i < 3; ++i) {
    // Looked up per send: a console that changed its address is found again.
    socklen_t length = 0;
    auto addr = resolve_target(target, length);
    if (!addr) return fail(CoreError::message(fmt::format("sys-con {}: {}", target, addr.error().detail())));
    const ssize_t sent = ::sendto(sock.get(), datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&*addr), length);
    if (sent < 0) return fail(CoreError::message(fmt::format("sys-con {}: {}", target, os_error_text(errno))));
  }
  return {};
}

Status send_pad_input(std::string_view address, std::uint16_t port, const std::vector<std::string>& buttons,
                      std::optional<PadStick> left, std::optional<PadStick> right) {
  PadState state;
  state.active = 1;
  for (const auto& name : buttons) state.buttons |= pad_button_mask(TRY(parse_pad_button(name)));
  if (left) state = TRY(parse_pad_stick(state, "l", left->first, left->second));
  if (right) state = TRY(parse_pad_stick(state, "r", right->first, right->second));
  return send_pad_packet(address, port, state);
}

}  // namespace quorvex
