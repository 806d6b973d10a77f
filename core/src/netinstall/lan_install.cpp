#include "quorvex/netinstall/lan_install.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "quorvex/net/socket_io.hpp"
#include "quorvex/core/fd.hpp"
#include "quorvex/files/regular_file.hpp"
#include "quorvex/http/percent_encode.hpp"
#include "files/path_text.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

struct AddrInfoDeleter {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

// The system's text for an error number, without the "io: " of a CoreError.
std::string os_error_text(int err) { return CoreError::io_errno(err).detail(); }

// Tries every address the console's name resolves to, in order.
Result<UniqueFd> connect_console(const std::string& host, std::uint16_t port, const std::string& target) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  std::string service = std::to_string(port);
  if (int err = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &raw); err != 0) {
    return fail(CoreError::message(
        fmt::format("connect {}: failed to lookup address information: {}", target, ::gai_strerror(err))));
  }
  std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
  std::string last_error = "could not resolve to any addresses";
  for (addrinfo* a = list.get(); a; a = a->ai_next) {
    UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd) {
      last_error = os_error_text(errno);
      continue;
    }
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0) return fd;
    last_error = os_error_text(errno);
  }
  return fail(CoreError::message(fmt::format("connect {}: {}", target, last_error)));
}

// Waits until the console closes the link. Its bytes are ignored but prove it is still there; so do the
// server's bytes to it, since installers keep the link silent while they download.
Status wait_for_console(int link, const InstallServer& server, const JobContext& job,
                        const LanInstallOptions& options) {
  std::chrono::milliseconds idle{0};
  std::uint64_t served = server.bytes_sent();
  std::array<char, 256> buffer;
  for (;;) {
    TRY(check_cancelled(job));
    ssize_t n = ::recv(link, buffer.data(), buffer.size(), 0);
    if (n == 0) {
      report_progress(job, 1, 1);
      return {};
    }
    if (n > 0) {
      idle = std::chrono::milliseconds{0};
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT) {
      if (std::uint64_t now_served = server.bytes_sent(); now_served != served) {
        served = now_served;
        idle = std::chrono::milliseconds{0};
        continue;
      }
      if (idle > options.link_silence_limit) return fail(CoreError::message("console stopped answering the install"));
      idle += options.link_read_timeout;
      continue;
    }
    return fail(CoreError::message(fmt::format("install link: {}", os_error_text(errno))));
  }
}

}  // namespace

std::string install_url_list(const std::vector<fs::path>& paths, std::string_view ip, std::uint16_t port) {
  std::string list;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) list += '\n';
    list += fmt::format("http://{}:{}/{}/{}", ip, port, i, percent_encode(files::last_name_text(paths[i]).value_or("")));
  }
  return list;
}

std::optional<std::string> local_ipv4() {
  UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) return std::nullopt;
  // A documentation address: connecting a UDP socket only picks the route, nothing is sent.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* raw = nullptr;
  if (::getaddrinfo("192.0.2.1", "9", &hints, &raw) != 0) return std::nullopt;
  std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
  bool connected = false;
  for (addrinfo* a = list.get(); a && !connected; a = a->ai_next)
    connected = ::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0;
  if (!connected) return std::nullopt;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return std::nullopt;
  return std::string(text);
}

Status install_over_lan(const std::vector<fs::path>& paths, std::string_view console_address,
                        std::uint16_t console_port, const JobContext& job, const LanInstallOptions& options) {
  if (paths.empty()) return fail(CoreError::invalid_data("no files selected"));
  // Nothing that is no regular file is offered to the console.
  for (const auto& path : paths) TRY(refuse_non_regular_file(path));
  std::string address(text::trim_unicode_whitespace(console_address));
  if (address.empty()) return fail(CoreError::device_required("console address is not set"));
  std::optional<std::string> ip = options.local_address ? options.local_address : local_ipv4();
  if (!ip) return fail(CoreError::message("no local IPv4 address; connect to the LAN"));

  InstallServer server = TRY(start_install_server(paths, job, options.server));
  std::string urls = install_url_list(paths, *ip, server.port());
  std::uint16_t port = console_port == 0 ? lan_install_port : console_port;
  std::string target = fmt::format("{}:{}", address, port);
  set_job_message(job, fmt::format("sending {} URL(s) to {}", paths.size(), target));

  UniqueFd link = TRY(connect_console(address, port, target));
  // Only the console at the far end of this link may fetch the files.
  server.gate().allow(peer_address_text(link.get()));
  TRY(set_receive_timeout(link.get(), options.link_read_timeout));
  auto length = static_cast<std::uint32_t>(urls.size());
  std::array<char, 4> prefix{static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                             static_cast<char>(length >> 8), static_cast<char>(length)};
  TRY(send_all(link.get(), prefix, true));
  TRY(send_all(link.get(), urls));
  return wait_for_console(link.get(), server, job, options);
}

}  // namespace quorvex
