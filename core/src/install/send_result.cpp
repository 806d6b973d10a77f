#include "quorvex/install/send_result.hpp"

#include <fmt/format.h>

#include "quorvex/config/config.hpp"

namespace quorvex {

void write_send_result_json(const SendResult& result, std::string& out) {
  out += "{\"transport\":";
  write_json_string(result.transport, out);
  out += ",\"destination\":";
  write_json_string(result.destination, out);
  out += fmt::format(",\"bytes\":{}}}", result.bytes);
}

}  // namespace quorvex
