#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "quorvex/core/error.hpp"

namespace quorvex {

// A reply body that is not the expected JSON: Io "Failed to read JSON: {reader's message}".
[[nodiscard]] CoreError json_reply_error(const CoreError& reader_error);
[[nodiscard]] CoreError json_reply_error(std::string_view reader_message);

// Parses a reply body as one JSON value (white space around it allowed), arrays and objects nested
// at most 128 deep. Repeated keys are kept for record readers to refuse (see core/json_read.hpp).
// Every web-service reply is read here. Failure: json_reply_error.
[[nodiscard]] Result<nlohmann::ordered_json> read_json_reply(std::string_view body);

}  // namespace quorvex
