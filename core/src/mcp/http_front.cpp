#include "quorvex/mcp/http_front.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_depth.hpp"
#include "quorvex/mcp/jsonrpc_handler.hpp"
#include "quorvex/net/line_reader.hpp"
#include "quorvex/net/request_head.hpp"
#include "quorvex/net/socket_io.hpp"
#include "quorvex/netinstall/http_range.hpp"
#include "text/unicode_text.hpp"

namespace quorvex {
namespace {

constexpr std::chrono::milliseconds refusal_drain{100};

constexpr std::string_view health_body = R"({"ok":true,"server":"quorvex-switch"})";

std::string_view status_text(std::uint16_t status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    default: return "Error";
  }
}

std::string header_value(const std::vector<HeaderField>& fields, std::string_view name) {
  const std::string* value = find_header(fields, name);
  return value ? *value : std::string();
}

// The host part of a Host or Origin authority: "[...]" with its brackets, else up to the first ":".
std::string_view authority_host(std::string_view authority) {
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    return close == std::string_view::npos ? authority : authority.substr(0, close + 1);
  }
  return authority.substr(0, authority.find(':'));
}

bool is_loopback_name(std::string_view lowered_host) {
  return lowered_host == "127.0.0.1" || lowered_host == "localhost" || lowered_host == "[::1]";
}

// Deeper bodies count as not JSON; the bound also keeps writing the echoed id bounded.
nlohmann::json parse_body(const std::string& body) {
  if (!json_read::check_json_depth(body)) return nullptr;
  nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) return nullptr;
  return value;
}

// Bounds how long sending a reply may take from its first byte.
void reply(int fd, const McpServerOptions& options, std::uint16_t status, std::string_view body) {
  // A client that does not take its reply would keep its place for as long as it stays connected; the reset
  // drops the rest of the reply at once instead of leaving the kernel to keep trying.
  if (!write_http_response(fd, status, body, std::chrono::steady_clock::now() + options.reply_deadline))
    reset_on_close(fd);
}

// What already came of the request is read for a moment: closing with it unread would reset the connection
// and could take the answer with it. Only a moment, as each refused connection holds a place meanwhile.
void refuse_other_user(int fd, const McpServerOptions& options, Deadline request_deadline) {
  reply(fd, options, 403, R"({"error":"connection of another user refused"})");
  (void)::shutdown(fd, SHUT_WR);
  SocketSource source(fd, std::min(request_deadline, std::chrono::steady_clock::now() + refusal_drain));
  char sink[4096];
  for (;;) {
    auto n = source.read_some(std::span<char>(sink));
    if (!n || *n == 0) return;
  }
}

}  // namespace

bool mcp_host_allowed(std::string_view host) { return is_loopback_name(text::ascii_lowercase(authority_host(host))); }

bool mcp_origin_allowed(std::string_view origin) {
  std::string lowered = text::ascii_lowercase(origin);
  std::string_view rest = lowered;
  if (rest.starts_with("http://"))
    rest.remove_prefix(7);
  else if (rest.starts_with("https://"))
    rest.remove_prefix(8);
  else
    return false;
  std::string_view host = authority_host(rest);
  if (!is_loopback_name(host)) return false;
  std::string_view port = rest.substr(host.size());
  if (port.empty()) return true;
  if (!port.starts_with(':') || port.size() < 2 || port.size() > 6) return false;
  return port.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

Status write_http_response(int fd, std::uint16_t status, std::string_view body, std::optional<Deadline> deadline) {
  // Head and body in one write: one segment for a small reply.
  std::string response = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", status,
      status_text(status), body.size());
  response += body;
  return deadline ? send_all_before(fd, response, *deadline) : send_all(fd, response);
}

void serve_mcp_connection(const Config& config, UniqueFd connection, const McpServerOptions& options,
                          std::chrono::steady_clock::time_point accepted) {
  int fd = connection.get();
  // The accepted socket may inherit non-blocking mode; reads wait for data up to the deadline.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // One deadline for the whole request: a client that trickles bytes cannot keep its place.
  const Deadline request_deadline = accepted + options.request_deadline;
  SocketSource source(fd, request_deadline);

  // A loopback port is open to every account of the machine; the tools act as the user running the program.
  auto owner = options.peer_owner(fd);
  if (!owner || *owner != ::geteuid()) return refuse_other_user(fd, options, request_deadline);

  LineReader reader(source, options.max_line);
  auto line = read_text_line(reader);
  if (!line) return;
  RequestLine request = parse_request_line(*line);
  if (request.method == "GET" && request.target == "/health") return reply(fd, options, 200, health_body);
  if (request.method != "POST") return reply(fd, options, 405, R"({"error":"POST /mcp"})");

  auto fields = read_header_fields(reader, options.max_header_lines);
  if (!fields) return;
  if (!mcp_host_allowed(header_value(*fields, "host")))
    return reply(fd, options, 403, R"({"error":"loopback host only"})");
  std::string origin = header_value(*fields, "origin");
  if (!origin.empty() && !mcp_origin_allowed(origin))
    return reply(fd, options, 403, R"({"error":"cross-origin request refused"})");
  std::string type = header_value(*fields, "content-type");
  if (!type.empty() && !text::ascii_lowercase(type).starts_with("application/json"))
    return reply(fd, options, 415, R"({"error":"application/json required"})");
  std::uint64_t length = parse_decimal_u64(header_value(*fields, "content-length")).value_or(0);
  if (length > mcp_max_body) return reply(fd, options, 413, R"({"error":"request too large"})");

  std::string body(static_cast<std::size_t>(length), '\0');
  if (!reader.read_exact(std::span<char>(body))) return;
  nlohmann::json answer = handle_mcp_request(config, parse_body(body));
  if (answer.is_null()) return reply(fd, options, 202, {});
  reply(fd, options, 200, answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace quorvex
