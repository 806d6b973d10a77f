#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "quorvex/http/service_base.hpp"

namespace quorvex::testing {

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // target before any "?"
  std::string query;   // after the "?", empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The last header of that name (ASCII case ignored), or nullptr.
  [[nodiscard]] const std::string* header(std::string_view name) const;
};

// What the server answers to one request.
struct ScriptedReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // false: no Content-Length; the body ends when the connection closes.
  bool send_length = true;
  // Closes the connection after this many body bytes, whatever Content-Length announced.
  std::optional<std::size_t> cut_after;
  // Wait before the status line (a slow service).
  std::chrono::milliseconds delay{0};
  // Sends the body in pieces of this size with a pause after each (0: all at once).
  std::size_t piece_size = 0;
  std::chrono::milliseconds piece_pause{0};

  static ScriptedReply json(std::string body, int status = 200);
  static ScriptedReply text(std::string body, int status = 200);
  static ScriptedReply bytes(std::string body, std::string content_type = "application/octet-stream");
};

// A loopback HTTP/1.1 server on threads of its own, answering programmed routes: for web services
// that cannot be reached from tests and for replies a real server will not give. Every request
// is recorded; each connection serves one request and closes. Stopped and joined when destroyed.
class ScriptedHttpServer {
 public:
  using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

  // port 0: a free port.
  explicit ScriptedHttpServer(const std::string& bind = "127.0.0.1", std::uint16_t port = 0);
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  // Requests whose method and path match (a path ending in "*" matches that prefix) get the reply,
  // or what the handler makes of the request. A later route for the same method and path replaces
  // the earlier one. Unmatched requests get 404.
  void route(std::string method, std::string path, ScriptedReply reply);
  void route(std::string method, std::string path, Handler handler);

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}"
  [[nodiscard]] std::string base() const;
  // base() followed by path.
  [[nodiscard]] std::string url(std::string_view path) const;

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  // How many requests matched method and path exactly.
  [[nodiscard]] std::size_t count(std::string_view method, std::string_view path) const;

 private:
  struct Route {
    std::string method;
    std::string path;
    Handler handler;
  };
  struct Connection {
    int fd = -1;
    std::thread thread;
  };

  void accept_loop();
  void serve(Connection& connection);
  [[nodiscard]] ScriptedReply answer(const RecordedRequest& request) const;
  // Sleeps unless the server stops first; false when stopping.
  bool pause(std::chrono::milliseconds time);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::string host_;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  std::vector<Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::list<Connection> connections_;
  std::thread accept_thread_;
};

// Points a service's base address at a test server for the life of the object.
class ScopedServiceBase {
 public:
  ScopedServiceBase(ServiceBase& base, std::string address) : base_(base) { base_.override_for_tests(std::move(address)); }
  ~ScopedServiceBase() { base_.override_for_tests(std::nullopt); }
  ScopedServiceBase(const ScopedServiceBase&) = delete;
  ScopedServiceBase& operator=(const ScopedServiceBase&) = delete;

 private:
  ServiceBase& base_;
};

}  // namespace quorvex::testing
