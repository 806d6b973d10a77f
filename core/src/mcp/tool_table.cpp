#include "quorvex/mcp/tool_table.hpp"

#include <string>
#include <utility>

namespace quorvex {
namespace {

using json = nlohmann::json;

json property(std::string type, std::string description = {}) {
  json p = {{"type", std::move(type)}};
  if (!description.empty()) p["description"] = std::move(description);
  return p;
}

json string_enum(std::string description, std::initializer_list<const char*> values) {
  json p = property("string", std::move(description));
  p["enum"] = json::array();
  for (const char* v : values) p["enum"].push_back(v);
  return p;
}

json array_of(std::string item_type, std::string description) {
  json p = property("array", std::move(description));
  p["items"] = {{"type", std::move(item_type)}};
  return p;
}

json schema(json properties = json::object(), json required = nullptr) {
  json s = {{"type", "object"}, {"properties", std::move(properties)}};
  if (!required.is_null()) s["required"] = std::move(required);
  return s;
}

json tool(std::string name, std::string description, json input_schema) {
  return {{"name", std::move(name)}, {"description", std::move(description)}, {"inputSchema", std::move(input_schema)}};
}

}  // namespace

json mcp_tools_list() {
  json tools = json::array();
  tools.push_back(tool("switch_status",
                       "Probe the console: MTP storages, Tinfoil USB mode, FTP host and sys-con config.", schema()));
  tools.push_back(tool("doctor", "Run the app's preflight checks and return each check with ok/detail.", schema()));
  tools.push_back(tool(
      "list_storage", "List files in an MTP storage (SD card, install folders, installed games, saves, album).",
      schema({{"storage", string_enum("Storage unit to read.", {"sd", "nand_user", "nand_system", "sd_install",
                                                                 "nand_install", "installed", "saves", "album",
                                                                 "gamecard"})},
              {"path", property("string", "Absolute path inside the storage, e.g. /switch. Default /.")}},
             json::array({"storage"}))));
  tools.push_back(
      tool("library", "List installed titles reported by the MTP responder, or local packages in the download folder.",
           schema({{"source", string_enum("Default installed.", {"installed", "local"})}})));
  tools.push_back(
      tool("install_file", "Send a local NSP/NSZ/XCI/XCZ/NRO to the console using the configured or given transport.",
           schema({{"path", property("string", "Local file path.")},
                   {"via", string_enum("Override the configured target.", {"sd", "nand", "tinfoil", "network"})}},
                  json::array({"path"}))));
  tools.push_back(
      tool("list_storages", "List every storage unit the MTP responder exposes with free/total space.", schema()));
  tools.push_back(tool("pad", "Drive the sys-con virtual pad. Press buttons, set sticks, or detach the pad.",
                       schema({{"buttons", array_of("string", "Buttons held in this packet, e.g. [\"a\"] or [\"l\",\"r\"].")},
                               {"left", array_of("number", "Left stick x,y in -1..1.")},
                               {"right", array_of("number", "Right stick x,y in -1..1.")},
                               {"hold_ms", property("integer", "Press, hold, release for this long. 0 leaves buttons held.")},
                               {"release", property("boolean", "Detach the pad.")}})));
  tools.push_back(tool("search_games", "Search the configured game index for a title.",
                       schema({{"query", property("string")}, {"limit", property("integer", "Default 10.")}},
                              json::array({"query"}))));
  tools.push_back(tool("homebrew", "List the NRO homebrew catalog, optionally installing one.",
                       schema({{"refresh", property("boolean", "Re-query GitHub releases.")},
                               {"install", property("string", "Catalog id to install, e.g. sys-con.")}})));
  tools.push_back(tool("nsp_split", "Split an NSP/XCI for FAT32 into .00/.01 parts.",
                       schema({{"path", property("string")}, {"chunk_mb", property("integer", "Default 4095.")}},
                              json::array({"path"}))));
  tools.push_back(tool("nsp_merge", "Merge a .00/.01 split set back into one file.",
                       schema({{"path", property("string", "The base path, e.g. /x/game.nsp.")},
                               {"out", property("string", "Output path.")}},
                              json::array({"path", "out"}))));
  return tools;
}

}  // namespace quorvex
