#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvex/core/error.hpp"

namespace quorvex {

enum class HttpMethod : std::uint8_t { Get, Post };

// One request. Every request gets a client of its own: no proxy, connect time-out 30 s, at most 5
// redirects, TLS verified against the system's certificate store, http and https only.
struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  // Extra request headers ("Authorization", "User-Agent"); their values never reach an error text.
  std::vector<std::pair<std::string, std::string>> headers;
  // POST body and its content type (see form_body and json_body).
  std::string body;
  std::string content_type;
  // Overall time-out of the whole exchange, the body included.
  std::chrono::milliseconds timeout{30000};
  // A longer body fails the request (BodyTooLarge).
  std::optional<std::size_t> body_limit;
};

// A POST with form fields, encoded as application/x-www-form-urlencoded in the order given.
[[nodiscard]] HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields);
// A POST with a JSON text body.
[[nodiscard]] HttpRequest json_post(std::string url, std::string json_text);
[[nodiscard]] std::string form_urlencoded(const std::vector<std::pair<std::string, std::string>>& fields);

struct HttpHead {
  long status = 0;
  std::string url;  // the address that answered (after redirects)
  // Header fields of the final reply, names as sent.
  std::vector<std::pair<std::string, std::string>> headers;

  // The last field of that name, compared ignoring ASCII case.
  [[nodiscard]] const std::string* header(std::string_view name) const;
  // Content-Length read as an unsigned decimal ("+" allowed, digits only); none when missing or unreadable.
  [[nodiscard]] std::optional<std::uint64_t> content_length() const;
};

struct HttpReply {
  HttpHead head;
  std::string body;
};

// The client's own failure. Its text is what CoreError's Request variant carries.
struct HttpError {
  enum class Kind : std::uint8_t {
    Transport,     // no reply: name lookup, connection, TLS, time-out, too many redirects, bad reply
    Status,        // a reply with status 400 or above: "{url}: status code {n}[ (redirected from {first})]"
    BodyTooLarge,  // the body passed the request's body_limit
    Aborted,       // the body sink stopped the transfer; `cause` holds its reason
  };
  Kind kind = Kind::Transport;
  long status = 0;         // the reply's status for Status, else 0
  bool after_head = false;  // failed while the body was being read (time-out, body cut short)
  std::string text;
  std::optional<CoreError> cause;

  // Request with the client's text; an aborted transfer gives its sink's own error.
  [[nodiscard]] CoreError to_core_error() const;
};

template <class T>
using HttpResult = std::expected<T, HttpError>;

// One request; the whole body is kept.
[[nodiscard]] HttpResult<HttpReply> http_request(const HttpRequest& request);

// Receives a reply as it arrives. `head` is called once, before any body bytes, only for a status
// below 400; `data` with each piece of the body. An error from either stops the transfer (Aborted).
class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;
  [[nodiscard]] virtual Status head(const HttpHead& head) = 0;
  [[nodiscard]] virtual Status data(std::string_view bytes) = 0;
};

// One request whose body goes to a sink instead of memory.
[[nodiscard]] HttpResult<void> http_stream(const HttpRequest& request, HttpBodySink& sink);

}  // namespace quorvex
