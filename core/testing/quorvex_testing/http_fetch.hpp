#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvex::testing {

struct FetchOptions {
  std::optional<std::string> range;  // "0-99" sends "Range: bytes=0-99"
  bool head = false;                 // HEAD instead of GET
  bool keep_body = true;             // false: count the body's bytes only
  long timeout_ms = 10000;
};

struct FetchReply {
  long status = 0;       // 0 when no response arrived
  std::string error;     // libcurl's text when the transfer failed
  std::string head;      // status line and header lines as received
  std::string body;
  std::uint64_t body_bytes = 0;
};

[[nodiscard]] inline FetchOptions ranged(std::string range) {
  FetchOptions options;
  options.range = std::move(range);
  return options;
}
[[nodiscard]] inline FetchOptions head_only() {
  FetchOptions options;
  options.head = true;
  return options;
}

// One request with a real HTTP client (libcurl), never through a proxy, on a fresh connection.
[[nodiscard]] FetchReply http_fetch(const std::string& url, const FetchOptions& options = {});

}  // namespace quorvex::testing
