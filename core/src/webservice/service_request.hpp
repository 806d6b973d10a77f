#pragma once

// The requests of the web-service clients, over the shared request helper.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quorvex/core/error.hpp"
#include "quorvex/http/http_request.hpp"

namespace quorvex::webservice {

// Overall time-outs the callers set.
inline constexpr std::chrono::seconds index_timeout{25};  // game index, Internet Archive
inline constexpr std::chrono::seconds debrid_timeout{30};

// GET with no header of our own; the client's failure as Request, a body that is not JSON as Io.
// Repeated keys are kept for the record readers.
[[nodiscard]] Result<nlohmann::ordered_json> get_json(std::string url, std::chrono::seconds timeout);

using FormFields = std::vector<std::pair<std::string, std::string>>;

// A debrid request: POST of a form when one is given, else GET with no body and no query, with the
// key as a bearer token. The key reaches only the Authorization header, never an error's text.
[[nodiscard]] HttpResult<HttpReply> bearer_request(std::string url, std::string_view api_key,
                                                   const std::optional<FormFields>& form);

}  // namespace quorvex::webservice
