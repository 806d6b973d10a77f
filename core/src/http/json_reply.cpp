#include "quorvex/http/json_reply.hpp"

#include <string>

#include "core/json_read.hpp"

namespace quorvex {

CoreError json_reply_error(std::string_view reader_message) {
  return CoreError::io("Failed to read JSON: " + std::string(reader_message));
}

CoreError json_reply_error(const CoreError& reader_error) { return json_reply_error(reader_error.detail()); }

Result<nlohmann::ordered_json> read_json_reply(std::string_view body) {
  auto value = json_read::parse_keeping_duplicates(body);
  if (!value) return fail(json_reply_error(value.error()));
  return std::move(*value);
}

}  // namespace quorvex
