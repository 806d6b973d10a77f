#include "quorvex/http/http_request.hpp"

#include <curl/curl.h>

#include <limits>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "quorvex/core/unsigned_decimal.hpp"

namespace quorvex {
namespace {

constexpr long connect_timeout_ms = 30000;
constexpr long max_redirects = 5;
constexpr long receive_buffer = 256 * 1024;

struct EasyDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The state of one transfer, shared with libcurl's callbacks.
struct Transfer {
  CURL* curl = nullptr;
  HttpBodySink* sink = nullptr;
  HttpHead head;
  bool head_delivered = false;
  std::optional<CoreError> cause;

  // Hands the final reply's head to the sink once.
  bool deliver_head() {
    if (head_delivered) return !cause;
    head_delivered = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    const char* url = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) head.url = url;
    if (auto s = sink->head(head); !s) {
      cause = std::move(s).error();
      return false;
    }
    return true;
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  // Each reply of a redirect chain starts afresh; only the last one's fields count.
  if (line.starts_with("HTTP/")) {
    t->head.headers.clear();
    return n;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos)
    t->head.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (!t->deliver_head()) return 0;
  if (auto s = t->sink->data(std::string_view(data, n)); !s) {
    t->cause = std::move(s).error();
    return 0;
  }
  return n;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string effective_url(CURL* curl, const std::string& fallback) {
  const char* url = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url && *url) return url;
  return fallback;
}

// Collects the body in memory, within the request's limit.
class CollectingSink final : public HttpBodySink {
 public:
  explicit CollectingSink(std::optional<std::size_t> limit) : limit_(limit) {}
  Status head(const HttpHead& head) override {
    head_ = head;
    return {};
  }
  Status data(std::string_view bytes) override {
    if (limit_ && bytes.size() > *limit_ - body_.size()) {
      too_large_ = true;
      return fail(CoreError::message("body too large"));
    }
    body_.append(bytes);
    return {};
  }
  [[nodiscard]] bool too_large() const { return too_large_; }
  HttpReply take_reply() { return {std::move(head_), std::move(body_)}; }
  [[nodiscard]] const HttpHead& head_seen() const { return head_; }

 private:
  std::optional<std::size_t> limit_;
  HttpHead head_;
  std::string body_;
  bool too_large_ = false;
};

}  // namespace

std::string form_urlencoded(const std::vector<std::pair<std::string, std::string>>& fields) {
  static constexpr char hex[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, std::string_view text) {
    for (unsigned char c : text) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
          c == '.' || c == '_') {
        out.push_back(static_cast<char>(c));
      } else if (c == ' ') {
        out.push_back('+');
      } else {
        out.push_back('%');
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    encode(out, name);
    out.push_back('=');
    encode(out, value);
  }
  return out;
}

HttpRequest form_post(std::string url, const std::vector<std::pair<std::string, std::string>>& fields) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = std::move(url);
  request.body = form_urlencoded(fields);
  request.content_type = "application/x-www-form-urlencoded";
  return request;
}

HttpRequest json_post(std::string url, std::string json_text) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = std::move(url);
  request.body = std::move(json_text);
  request.content_type = "application/json";
  return request;
}

const std::string* HttpHead::header(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& [key, value] : headers)
    if (equals_ascii_ci(key, name)) found = &value;
  return found;
}

std::optional<std::uint64_t> HttpHead::content_length() const {
  const std::string* text = header("Content-Length");
  if (!text) return std::nullopt;
  return parse_unsigned_decimal(*text);
}

CoreError HttpError::to_core_error() const {
  if (kind == Kind::Aborted && cause) return *cause;
  return CoreError::request(text);
}

HttpResult<void> http_stream(const HttpRequest& request, HttpBodySink& sink) {
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(HttpError{HttpError::Kind::Transport, 0, false, request.url + ": cannot create a client"});
  CURL* c = easy.get();

  Transfer transfer;
  transfer.curl = c;
  transfer.sink = &sink;
  char errbuf[CURL_ERROR_SIZE] = {};

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add_header = [&headers](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next) {
      (void)headers.release();
      headers.reset(next);
    }
  };
  for (const auto& [name, value] : request.headers) add_header(name + ": " + value);

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Requests go direct, whatever the environment's proxy variables say.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, max_redirects);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, receive_buffer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  if (request.method == HttpMethod::Post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    if (!request.content_type.empty()) add_header("Content-Type: " + request.content_type);
    // No "100-continue" round trip before the body.
    add_header("Expect:");
  }
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = curl_easy_perform(c);
  if (code == CURLE_OK) {
    // A reply without a body never reached the body callback.
    if (transfer.deliver_head()) return {};
  }
  if (transfer.cause) {
    HttpError error{HttpError::Kind::Aborted, 0, transfer.head_delivered, {}};
    error.text = transfer.cause->text();
    error.cause = std::move(transfer.cause);
    return std::unexpected(std::move(error));
  }
  std::string url = effective_url(c, request.url);
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    long redirects = 0;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
    std::string text = fmt::format("{}: status code {}", url, status);
    if (redirects > 0) text += fmt::format(" (redirected from {})", request.url);
    return std::unexpected(HttpError{HttpError::Kind::Status, status, false, std::move(text)});
  }
  std::string text = fmt::format("{}: {}", url, curl_easy_strerror(code));
  if (errbuf[0] != '\0' && std::string_view(errbuf) != curl_easy_strerror(code)) text += fmt::format(": {}", errbuf);
  return std::unexpected(HttpError{HttpError::Kind::Transport, 0, transfer.head_delivered, std::move(text)});
}

HttpResult<HttpReply> http_request(const HttpRequest& request) {
  CollectingSink sink(request.body_limit);
  auto result = http_stream(request, sink);
  if (!result) {
    if (sink.too_large()) {
      std::string url = sink.head_seen().url.empty() ? request.url : sink.head_seen().url;
      return std::unexpected(HttpError{HttpError::Kind::BodyTooLarge, 0, true,
                                       fmt::format("{}: reply body is longer than {} bytes", url, *request.body_limit)});
    }
    return std::unexpected(std::move(result).error());
  }
  return sink.take_reply();
}

}  // namespace quorvex
