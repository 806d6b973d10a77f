#pragma once

// Reading debrid replies into records: a reply that is not JSON or does not fit its record is an
// Io error "Failed to read JSON: {}" with the reader's message.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_read.hpp"
#include "http/json_request.hpp"

namespace quorvex::debrid {

[[nodiscard]] inline CoreError unreadable_reply(const CoreError& reader_error) {
  return CoreError::io("Failed to read JSON: " + reader_error.detail());
}

// Reads body with read(value) -> Result<T>, turning a reader's failure into unreadable_reply.
template <class Read>
auto read_reply(std::string_view body, Read&& read) -> decltype(read(std::declval<const nlohmann::ordered_json&>())) {
  auto value = TRY(http::read_json_body(body));
  auto record = read(value);
  if (!record) return fail(unreadable_reply(record.error()));
  return record;
}

}  // namespace quorvex::debrid
