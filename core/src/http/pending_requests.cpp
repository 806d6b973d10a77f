#include "http/json_request.hpp"

// Placeholder until the shared libcurl request helper is merged: every request fails.
namespace quorvex::http {

Result<nlohmann::ordered_json> get_json(const std::string&, std::chrono::seconds) {
  return fail(CoreError::request("requests are not built yet"));
}

std::expected<std::string, RequestFailure> authorized_request(const std::string&, std::string_view,
                                                              const std::optional<FormFields>&) {
  return std::unexpected(RequestFailure{"requests are not built yet", {}});
}

}  // namespace quorvex::http
