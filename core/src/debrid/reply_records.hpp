#pragma once

// Debrid replies read into records: a body that is not JSON or does not fit its record is the Io
// error "Failed to read JSON: {}" with the reader's message.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_read.hpp"
#include "quorvex/http/json_reply.hpp"
#include "webservice/service_request.hpp"

namespace quorvex::debrid {

// Reads body with read(value) -> Result<T>.
template <class Read>
auto read_reply(std::string_view body, Read&& read) -> decltype(read(std::declval<const nlohmann::ordered_json&>())) {
  auto value = TRY(read_json_reply(body));
  auto record = read(value);
  if (!record) return fail(json_reply_error(record.error()));
  return record;
}

}  // namespace quorvex::debrid
