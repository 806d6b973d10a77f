#include "core/json_read.hpp"
#include "http/json_request.hpp"

namespace quorvex::http {

Result<nlohmann::ordered_json> read_json_body(std::string_view body) {
  auto value = json_read::parse_keeping_duplicates(body);
  if (!value) return fail(CoreError::io("Failed to read JSON: " + value.error().detail()));
  return value;
}

}  // namespace quorvex::http
