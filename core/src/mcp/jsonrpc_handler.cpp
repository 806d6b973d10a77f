#include "quorvex/mcp/jsonrpc_handler.hpp"

#include <string>

#include "quorvex/mcp/tool_calls.hpp"
#include "quorvex/mcp/tool_table.hpp"

namespace quorvex {
namespace {

using json = nlohmann::json;

const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

json tool_call_result(const Config& config, const json* params) {
  std::string name;
  json arguments = json::object();
  if (params && params->is_object()) {
    if (const json* n = member(*params, "name"); n && n->is_string()) name = n->get<std::string>();
    if (const json* a = member(*params, "arguments")) arguments = *a;
  }
  auto value = call_mcp_tool(config, name, arguments);
  std::string text = value ? value->dump(-1, ' ', false, json::error_handler_t::replace) : core_error_text(value.error());
  return {{"content", json::array({{{"type", "text"}, {"text", std::move(text)}}})}, {"isError", !value}};
}

}  // namespace

json jsonrpc_result(json id, json result) {
  return {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"result", std::move(result)}};
}

json handle_mcp_request(const Config& config, const json& request) {
  const json* id = member(request, "id");
  if (!id || id->is_null()) return nullptr;
  const json* method_value = member(request, "method");
  std::string method = method_value && method_value->is_string() ? method_value->get<std::string>() : std::string();

  if (method == "initialize")
    return jsonrpc_result(*id, {{"protocolVersion", "2024-11-05"},
                                {"capabilities", {{"tools", json::object()}}},
                                {"serverInfo", {{"name", "quorvex-switch"}, {"version", "0.1.1"}}}});
  if (method == "ping") return jsonrpc_result(*id, json::object());
  if (method == "tools/list") return jsonrpc_result(*id, {{"tools", mcp_tools_list()}});
  if (method == "tools/call") return jsonrpc_result(*id, tool_call_result(config, member(request, "params")));
  return {{"jsonrpc", "2.0"}, {"id", *id}, {"error", {{"code", -32601}, {"message", "unknown method " + method}}}};
}

}  // namespace quorvex
