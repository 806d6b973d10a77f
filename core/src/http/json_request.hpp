#pragma once

// The web-service requests of the clients: one fresh client per request, replies read as JSON.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvex/core/error.hpp"

namespace quorvex::http {

// Overall time-outs the callers set.
inline constexpr std::chrono::seconds service_timeout{25};  // game index, Internet Archive
inline constexpr std::chrono::seconds debrid_timeout{30};

// A body read as one JSON value; repeated keys are kept so record readers can refuse them.
// Not JSON: Io "Failed to read JSON: {}".
[[nodiscard]] Result<nlohmann::ordered_json> read_json_body(std::string_view body);

// GET with no header of our own; the client's failure as Request, the body by read_json_body.
[[nodiscard]] Result<nlohmann::ordered_json> get_json(const std::string& url, std::chrono::seconds timeout);

// A failed request: the client's text, and the status code when the server answered 400 or above.
struct RequestFailure {
  std::string text;
  std::optional<long> status;

  [[nodiscard]] CoreError as_request() const { return CoreError::request(text); }
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// A request of a service that takes a bearer key: POST of a form body when form is given, else
// GET with no body. The key reaches only the Authorization header, never a failure's text.
[[nodiscard]] std::expected<std::string, RequestFailure> authorized_request(const std::string& url,
                                                                            std::string_view api_key,
                                                                            const std::optional<FormFields>& form);

}  // namespace quorvex::http
