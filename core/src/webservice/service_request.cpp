#include "webservice/service_request.hpp"

#include "quorvex/http/json_reply.hpp"

namespace quorvex::webservice {

Result<nlohmann::ordered_json> get_json(std::string url, std::chrono::seconds timeout) {
  HttpRequest request;
  request.url = std::move(url);
  request.timeout = timeout;
  auto reply = http_request(request);
  if (!reply) return fail(reply.error().to_core_error());
  return read_json_reply(reply->body);
}

HttpResult<HttpReply> bearer_request(std::string url, std::string_view api_key, const std::optional<FormFields>& form) {
  HttpRequest request;
  if (form) {
    request = form_post(std::move(url), *form);
  } else {
    request.url = std::move(url);
  }
  request.timeout = debrid_timeout;
  // Sent as stored, not trimmed.
  request.headers.emplace_back("Authorization", "Bearer " + std::string(api_key));
  return http_request(request);
}

}  // namespace quorvex::webservice
