#include "quorvex_testing/scripted_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <stdexcept>

#include "quorvex/net/line_reader.hpp"
#include "quorvex/net/request_head.hpp"
#include "quorvex/net/socket_io.hpp"

namespace quorvex::testing {
namespace {

constexpr auto peer_wait = std::chrono::seconds(10);

std::string_view reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

bool path_matches(std::string_view pattern, std::string_view path) {
  if (pattern.ends_with('*')) return path.starts_with(pattern.substr(0, pattern.size() - 1));
  return pattern == path;
}

ScriptedReply with_type(std::string body, int status, std::string type) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.headers.emplace_back("Content-Type", std::move(type));
  return reply;
}

}  // namespace

const std::string* RecordedRequest::header(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& [key, value] : headers)
    if (equals_ignoring_ascii_case(key, name)) found = &value;
  return found;
}

ScriptedReply ScriptedReply::json(std::string body, int status) {
  return with_type(std::move(body), status, "application/json");
}
ScriptedReply ScriptedReply::text(std::string body, int status) {
  return with_type(std::move(body), status, "text/plain; charset=utf-8");
}
ScriptedReply ScriptedReply::bytes(std::string body, std::string content_type) {
  return with_type(std::move(body), 200, std::move(content_type));
}

ScriptedHttpServer::ScriptedHttpServer(const std::string& bind, std::uint16_t port) : port_(port), host_(bind) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  if (::inet_pton(AF_INET, bind.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 64) != 0) {
    ::close(listener_);
    throw std::runtime_error("cannot listen on " + bind);
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  accept_thread_ = std::thread([this] { accept_loop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Wakes connections blocked in a read or a send.
    for (auto& c : connections_)
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  }
  stop_cv_.notify_all();
  accept_thread_.join();
  for (auto& c : connections_) c.thread.join();
  ::close(listener_);
}

void ScriptedHttpServer::route(std::string method, std::string path, ScriptedReply reply) {
  route(std::move(method), std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void ScriptedHttpServer::route(std::string method, std::string path, Handler handler) {
  std::lock_guard lock(mutex_);
  for (auto& r : routes_) {
    if (r.method == method && r.path == path) {
      r.handler = std::move(handler);
      return;
    }
  }
  routes_.push_back({std::move(method), std::move(path), std::move(handler)});
}

std::string ScriptedHttpServer::base() const { return "http://" + host_ + ":" + std::to_string(port_); }

std::string ScriptedHttpServer::url(std::string_view path) const { return base() + std::string(path); }

std::vector<RecordedRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t ScriptedHttpServer::count(std::string_view method, std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& r : requests_)
    if (r.method == method && r.path == path) ++n;
  return n;
}

bool ScriptedHttpServer::pause(std::chrono::milliseconds time) {
  std::unique_lock lock(mutex_);
  return !stop_cv_.wait_for(lock, time, [this] { return stopping_; });
}

void ScriptedHttpServer::accept_loop() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    pollfd pfd{listener_, POLLIN, 0};
    // Short polls so that the destructor's stop flag is seen quickly.
    if (::poll(&pfd, 1, 20) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    Connection& c = connections_.emplace_back();
    c.fd = fd;
    c.thread = std::thread([this, &c] { serve(c); });
  }
}

ScriptedReply ScriptedHttpServer::answer(const RecordedRequest& request) const {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    for (const auto& r : routes_)
      if (r.method == request.method && path_matches(r.path, request.path)) handler = r.handler;
  }
  if (!handler) return ScriptedReply::text("no route for " + request.method + " " + request.path, 404);
  return handler(request);
}

void ScriptedHttpServer::serve(Connection& connection) {
  int fd = connection.fd;
  auto finish = [&] {
    std::lock_guard lock(mutex_);
    ::close(connection.fd);
    connection.fd = -1;
  };
  (void)set_receive_timeout(fd, peer_wait);
  SocketSource source(fd);
  LineReader reader(source);

  auto line = read_text_line(reader);
  auto fields = line ? read_header_fields(reader) : Result<std::vector<HeaderField>>(fail(line.error()));
  if (!line || !fields || line->empty()) return finish();
  RequestLine head = parse_request_line(*line);
  RecordedRequest request;
  request.method = head.method;
  request.target = head.target;
  auto q = request.target.find('?');
  request.path = request.target.substr(0, q);
  if (q != std::string::npos) request.query = request.target.substr(q + 1);
  for (auto& f : *fields) request.headers.emplace_back(std::move(f.name), std::move(f.value));
  if (const std::string* length = request.header("Content-Length")) {
    std::size_t n = 0;
    std::from_chars(length->data(), length->data() + length->size(), n);
    request.body.resize(n);
    if (!reader.read_exact(request.body)) return finish();
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }

  ScriptedReply reply = answer(request);
  if (reply.delay.count() > 0 && !pause(reply.delay)) return finish();

  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason_of(reply.status)) + "\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  if (reply.send_length) out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  if (!send_all(fd, out)) return finish();

  std::string_view body = request.method == "HEAD" ? std::string_view{} : std::string_view(reply.body);
  if (reply.cut_after && *reply.cut_after < body.size()) body = body.substr(0, *reply.cut_after);
  std::size_t piece = reply.piece_size == 0 ? body.size() : reply.piece_size;
  while (!body.empty()) {
    std::string_view part = body.substr(0, piece);
    if (!send_all(fd, part)) return finish();
    body.remove_prefix(part.size());
    if (reply.piece_pause.count() > 0 && !pause(reply.piece_pause)) return finish();
  }
  // Lets the client read everything before the close.
  ::shutdown(fd, SHUT_WR);
  char sink[256];
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, 200) > 0) (void)::recv(fd, sink, sizeof sink, 0);
  finish();
}

}  // namespace quorvex::testing
