#include "json_text.hpp"

#include <nlohmann/json.hpp>

namespace quorvex::window {

std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

bool is_json(std::string_view text) { return nlohmann::json::accept(text); }

}  // namespace quorvex::window
