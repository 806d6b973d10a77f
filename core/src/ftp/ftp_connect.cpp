#include "quorvex/ftp/ftp_connect.hpp"

#include <fmt/format.h>

#include "tcp.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {

Result<FtpConnection> ftp_connect(const Host& host, const FtpTimeouts& timeouts) {
  const std::string addr_text = fmt::format("{}:{}", host.addr, host.ftp_port);
  auto endpoints = ftp::resolve_host_port(addr_text);
  if (!endpoints) return fail(CoreError::ftp(fmt::format("resolve {}: {}", addr_text, endpoints.error())));
  if (endpoints->empty()) return fail(CoreError::ftp(fmt::format("resolve {}: no address", addr_text)));

  auto socket = ftp::connect_tcp(endpoints->front(), timeouts.connect);
  if (!socket) {
    return fail(CoreError::ftp(
        fmt::format("connect {}: {}", addr_text, ftp::ClientError::connection(std::move(socket).error()).text())));
  }
  FtpConnection connection(std::move(*socket));
  if (auto greeted = connection.read_greeting(timeouts.greeting); !greeted)
    return fail(CoreError::ftp(fmt::format("connect {}: {}", addr_text, greeted.error().text())));
  // The connection works without them; a socket that refuses time-outs is not worth failing over.
  (void)connection.set_timeouts(timeouts.control, timeouts.control);
  connection.set_data_timeout(timeouts.data);

  std::string_view user = text::trim_unicode_whitespace(host.ftp_user);
  if (user.empty()) user = "anonymous";
  if (auto first = connection.login(user, host.ftp_pass); !first) {
    const std::string_view second = text::ascii_lowercase(user) == "anonymous" ? "ftp" : "anonymous";
    if (!connection.login(second, host.ftp_pass))
      return fail(CoreError::ftp(fmt::format("login {} as {}: {}", addr_text, user, first.error().text())));
  }
  if (auto binary = connection.binary_type(); !binary)
    return fail(CoreError::ftp(fmt::format("TYPE I: {}", binary.error().text())));
  return connection;
}

}  // namespace quorvex
